// "Зберегти в файл" with the DBF filter: the view as a dBASE III table in
// WIN1251, written by shapelib with the progress window "Запис в файл".

#include "grid/view/mgexport.h"

#include "grid/view/mgcelltext.h"
#include "grid/view/mgexportsource.h"
#include "grid/view/mgview.h"
#include "grid/win1251.h"
#include "platform/dayserial.h"
#include "platform/messages.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <shapefil.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace rp::grid {

// Builds names in column order, checking each one against the names already produced, ignoring
// case. Example: "Сума", "NAME_LONGER", "Сума" give "____", then "NAME_LO1" (too long, k=1), then
// "____2" (taken, k=2). Because k is shared by all names, the numbers keep rising across columns.
QStringList MGDbfFieldNames(const QStringList &columnNames)
{
    QStringList out;
    auto taken = [&out](const QString &name) {
        return std::any_of(out.begin(), out.end(), [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    };
    int k = 0; // running number of the shortened names
    for (const QString &column : columnNames) {
        QString name = column;
        for (QChar &ch : name)
            if (!((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'))
                ch = u'_';
        // An empty column name becomes "_" so every field has a name.
        if (name.isEmpty())
            name = u"_"_s;
        if (name.size() > 8 || taken(name)) {
            QString candidate;
            // Each try takes the next number; once the numbers have two digits, only six
            // characters of the name are kept.
            do {
                const QString number = QString::number(++k);
                candidate = name.left(8 - number.size()) + number;
            } while (taken(candidate));
            name = candidate;
        }
        out << name;
    }
    return out;
}

namespace {

// shapelib's file access with the first failure remembered, so a full disk
// is noticed instead of leaving a short file.
struct IoState
{
    // shapelib's default hooks, which the wrappers below call through.
    SAHooks plain;
    // The text of the first failure; it stays empty while all I/O succeeds.
    QString error;
};
// One shared state: checkedHooks clears it at the start of each table, and ExportToDbf reads it
// after each step.
IoState g_io;

// Later failures never overwrite the first; an errno of 0 is reported as EIO, so a short write
// still gets a reason.
void noteError(int code)
{
    if (g_io.error.isEmpty())
        g_io.error = QString::fromLocal8Bit(std::strerror(code ? code : EIO));
}

SAFile ioOpen(const char *name, const char *access)
{
    // errno is cleared first so that an old value is not blamed for this call.
    errno = 0;
    SAFile f = g_io.plain.FOpen(name, access);
    if (!f)
        noteError(errno);
    return f;
}

SAOffset ioWrite(void *p, SAOffset size, SAOffset count, SAFile file)
{
    errno = 0;
    const SAOffset written = g_io.plain.FWrite(p, size, count, file);
    // A short write counts as a failure even though the call itself returns normally.
    if (written != count)
        noteError(errno);
    return written;
}

int ioFlush(SAFile file)
{
    errno = 0;
    const int rc = g_io.plain.FFlush(file);
    if (rc != 0)
        noteError(errno);
    return rc;
}

int ioClose(SAFile file)
{
    errno = 0;
    const int rc = g_io.plain.FClose(file);
    if (rc != 0)
        noteError(errno);
    return rc;
}

// shapelib's error callback; its text is kept only when no I/O failure came first.
void ioMessage(const char *message)
{
    if (g_io.error.isEmpty())
        g_io.error = QString::fromLocal8Bit(message).trimmed();
}

// Must be called right before DBFCreateLL, because it resets the error and copies the defaults. It
// replaces open, write, flush, close and error reporting, while the other hooks stay at their
// defaults.
SAHooks checkedHooks()
{
    SASetupDefaultHooks(&g_io.plain);
    g_io.error.clear();
    SAHooks h = g_io.plain;
    h.FOpen = ioOpen;
    h.FWrite = ioWrite;
    h.FFlush = ioFlush;
    h.FClose = ioClose;
    h.Error = ioMessage;
    return h;
}

// The longest text kept in a field, and also the cap on a text field's width.
constexpr int kMaxText = 254;

// One table field: its view column, the stored value type that chooses its dBASE type, and the
// name, width and decimals that ExportToDbf fills in before the table is created.
struct Field
{
    TMGExportColumn column;
    TVAValueType stored = vtString;
    QString name;
    char type = 'C';
    int width = 10;
    int decimals = 0;
};

// The stored value of a text field as exported ("*" masks applied).
QString textOf(const Field &f, TValue &v)
{
    // Used both to size text fields and to write them, so the width fits exactly what is written.
    const QString &mask = f.column.column->Mask();
    return mask.isEmpty() ? v.AsString() : MGFormatValue(v, vtString, mask, TCellTextForm::Export);
}

bool hasTimeOfDay(double serial)
{
    return serial >= 1.0 && std::llround((serial - std::floor(serial)) * 86400.0) % 86400 != 0;
}

QByteArray number(const QString &digits, const Field &f, QString &error)
{
    // When there are too many digits for the field, the error names the column, the number, the
    // field and its width, and no bytes are returned.
    if (digits.size() > f.width) {
        error = u"Колонка «%1»: число %2 не вміщується в поле %3 (%4 знаків)"_s.arg(f.column.column->Caption(), digits,
                                                                                   f.name)
                    .arg(f.width);
        return {};
    }
    // Right-justified with spaces, e.g. "42" in a width of 6 becomes "    42".
    return digits.rightJustified(f.width).toLatin1();
}

// The bytes of one field of one row, or an error naming the column.
QByteArray fieldBytes(const Field &f, TValue &v, QString &error, int &cut)
{
    switch (f.stored) {
    case vtString: {
        QString text = textOf(f, v);
        // The whole text is checked, so a character beyond the cut still stops the row.
        for (QChar ch : text)
            if (win1251Byte(ch) < 0) {
                error = u"Колонка «%1»: текст «%2» має символи, яких немає в кодуванні WIN1251"_s.arg(
                    f.column.column->Caption(), text);
                return {};
            }
        // Only texts longer than 254 characters are cut, and each such text counts once in `cut`.
        if (text.size() > kMaxText) {
            text.truncate(kMaxText);
            ++cut;
        }
        return toWin1251(text);
    }
    case vtInteger:
        return number(QString::number(v.AsInteger()), f, error);
    case vtFloat: {
        const double x = v.AsFloat();
        if (!std::isfinite(x)) {
            error = u"Колонка «%1»: значення не є числом"_s.arg(f.column.column->Caption());
            return {};
        }
        // Always a '.', whatever the workstation's decimal separator.
        return number(QString::number(x, 'f', 4), f, error);
    }
    case vtBoolean:
        return number(v.AsBoolean() ? u"1"_s : u"0"_s, f, error);
    case vtDate: {
        const double serial = v.AsDate();
        // The negated test also treats NaN as the zero date; the blank spans the field's full
        // width, 8 or 19.
        if (!(serial >= 1.0))
            return QByteArray(f.width, ' '); // the zero date is an empty date
        const QDateTime dt = fromDaySerial(serial);
        // A 'D' field takes yyyyMMdd, which is 8 characters; a 'C' date field takes the
        // 19-character date and time.
        if (f.type == 'D')
            return dt.date().toString(u"yyyyMMdd"_s).toLatin1();
        return dt.toString(u"dd.MM.yyyy HH:mm:ss"_s).toLatin1();
    }
    case vtInt64:
        // Int64 values go unpadded, as digits, into a text field of width 25.
        return QByteArray::number(v.AsInt64());
    // Object columns are left out before the fields are built, so this case yields nothing.
    case vtObject:
        break;
    }
    return {};
}

class ProgressWindow : public QDialog
{
public:
    explicit ProgressWindow(QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(u"TMGDbfProgress"_s);
        setWindowTitle(u"Запис в файл"_s);
        // Nothing else may change the view while its rows are written.
        setWindowModality(Qt::ApplicationModal);
        m_step = new QLabel(this);
        m_step->setObjectName(u"l_step"_s);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(u"pb_rows"_s);
        m_rows = new QLabel(this);
        m_rows->setObjectName(u"l_rows"_s);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_step);
        layout->addWidget(m_bar);
        layout->addWidget(m_rows);
        resize(320, 110);
        // Shown at once so that it appears before the first step.
        show();
    }
    void step(const QString &text)
    {
        m_step->setText(text);
        refresh();
    }
    void start(int total)
    {
        m_total = total;
        // A range of at least 1 keeps an empty table from showing the busy indicator of a 0..0
        // bar.
        m_bar->setRange(0, std::max(total, 1));
        rows(0);
    }
    void rows(int done)
    {
        m_bar->setValue(done);
        m_rows->setText(u"Записано %1 з %2"_s.arg(done).arg(m_total));
        refresh();
    }

private:
    // Repaints the window from inside the export loop while holding back user input.
    static void refresh() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    QLabel *m_step;
    QProgressBar *m_bar;
    QLabel *m_rows;
    int m_total = 0;
};

} // namespace

// Sizes the fields from all shown rows first, then writes the rows into a temporary table and
// moves it onto `path`.
void ExportToDbf(TMGView *view, const QString &fileName)
{
    const QString path = fileName + u".dbf"_s;
    ProgressWindow progress(view);
    progress.step(u"Ініціалізація..."_s);

    std::vector<Field> fields;
    QStringList names;
    // Fields and names are appended together, so index i refers to the same column in `fields` and
    // `fieldNames`.
    for (const TMGExportColumn &c : MGExportColumns(*view)) {
        const TVAValueType stored = view->Data().Columns().Items(c.dataCol)->ValueType();
        if (stored == vtObject)
            continue; // holds nothing a table could keep
        Field f;
        f.column = c;
        f.stored = stored;
        fields.push_back(f);
        names << c.column->Name();
    }
    const QStringList fieldNames = MGDbfFieldNames(names);
    const std::vector<TMGExportRow> rows = MGFlatExportRows(*view);
    for (size_t i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        f.name = fieldNames.at(qsizetype(i));
        switch (f.stored) {
        case vtString: {
            qsizetype longest = 0;
            for (const TMGExportRow &r : rows)
                longest = std::max(longest, textOf(f, *r.grid->Value(f.column.dataCol, r.row)).size());
            // The longest text, at least 5, plus 5, capped at 254: a longest text of 3 gives 10,
            // 20 gives 25, and 300 gives 254.
            f.width = int(std::min<qsizetype>(std::max<qsizetype>(longest, 5) + 5, kMaxText));
            break;
        }
        // Numbers are right-aligned in 15 characters; floats keep 4 decimals, the same number
        // fieldBytes writes.
        case vtInteger:
            f.type = 'N';
            f.width = 15;
            break;
        case vtFloat:
            f.type = 'N';
            f.width = 15;
            f.decimals = 4;
            break;
        case vtBoolean:
            f.type = 'N';
            f.width = 6;
            break;
        case vtDate: {
            // A dBASE date holds no time: dates with times are kept as text.
            const bool times = std::any_of(rows.begin(), rows.end(), [&](const TMGExportRow &r) {
                return hasTimeOfDay(r.grid->Value(f.column.dataCol, r.row)->AsDate());
            });
            f.type = times ? 'C' : 'D';
            f.width = times ? 19 : 8;
            break;
        }
        // Int64 keeps the 'C' type and holds up to 25 digits as text.
        case vtInt64:
            f.width = 25;
            break;
        case vtObject:
            break;
        }
    }

    progress.step(u"Створення таблиці..."_s);
    // Written under a name of its own and put in place at the end, so a
    // failure leaves the earlier file as it was.
    const QString temporary = MGTemporaryPathBeside(path, u".dbf"_s);
    // The wrapped hooks make every open, write, flush and close of the table record its first
    // failure in g_io.
    SAHooks hooks = checkedHooks();
    DBFHandle dbf = DBFCreateLL(QFile::encodeName(temporary).constData(), "LDID/201", &hooks);
    bool created = dbf != nullptr;
    // Stops at the first field that shapelib refuses.
    for (size_t i = 0; created && i < fields.size(); ++i)
        created = DBFAddNativeFieldType(dbf, fields[i].name.toLatin1().constData(), fields[i].type, fields[i].width,
                                        fields[i].decimals)
            >= 0;
    if (!created) {
        // Uses the hooks' reason when there is one; otherwise a generic text naming the target
        // path.
        QString error = g_io.error.isEmpty() ? u"не вдалося створити таблицю %1"_s.arg(path) : g_io.error;
        if (dbf)
            DBFClose(dbf);
        // The temporary file is removed after the table is closed, so no half table is left
        // behind.
        QFile::remove(temporary);
        showMessage(u"Помилка створення таблиці:\n"_s + error + u"\nМожливо такий файл вже існує"_s, u"Помилка"_s,
                    MsgIcon::Error, MsgButtons::Ok, view);
        return;
    }

    progress.step(u"Запис даних"_s);
    progress.start(int(rows.size()));
    int cut = 0;
    int done = 0;
    std::vector<QByteArray> record(fields.size());
    for (const TMGExportRow &r : rows) {
        QString error;
        int rowCut = 0;
        // Stops at the first bad field; that row is then not written at all.
        for (size_t i = 0; i < fields.size() && error.isEmpty(); ++i)
            record[i] = fieldBytes(fields[i], *r.grid->Value(fields[i].column.dataCol, r.row), error, rowCut);
        if (!error.isEmpty()) {
            // Yes skips this row and goes on; skipped rows count in neither `done` nor `cut`.
            const MsgResult answer =
                showMessage(u"Помилка запису позиції:\n"_s + error + u"\nПродовжити запис?"_s, u"Увага"_s,
                            MsgIcon::Question, MsgButtons::YesNo, view);
            if (answer != MsgResult::Yes)
                break; // the rows so far are kept
            continue;
        }
        cut += rowCut;
        // Appends the row: the next record number is the current record count.
        const int entity = DBFGetRecordCount(dbf);
        for (size_t i = 0; i < fields.size(); ++i)
            DBFWriteAttributeDirectly(dbf, entity, int(i), record[i].data());
        // A write failure noted by the hooks ends the loop; the close below and the check after it
        // deal with it.
        if (!g_io.error.isEmpty())
            break;
        // Updates the window only every 512 rows so that processEvents does not slow the loop; the
        // final count is shown after closing.
        if (++done % 512 == 0)
            progress.rows(done);
    }
    // Closing finishes the file; any failure while doing so also lands in g_io.error.
    DBFClose(dbf);
    if (!g_io.error.isEmpty()) {
        // On failure the temporary file is removed and the file at `path` stays as it was.
        QFile::remove(temporary);
        reportError(MGWriteFailure(path, g_io.error), view);
        return;
    }
    progress.rows(done);
    // The table replaces `path` only after it closed without error; when guarded returns false,
    // the function ends here.
    if (!guarded([&] { MGPutInPlace(temporary, path); }, view))
        return;
    // Hidden first so the notice about cut texts is not left behind it.
    progress.hide();
    if (cut > 0)
        showMessage(u"Тексти, довші за %1 символи, обрізано до %1 символів: %2"_s.arg(kMaxText).arg(cut), u"Увага"_s,
                    MsgIcon::Information, MsgButtons::Ok, view);
}

} // namespace rp::grid
