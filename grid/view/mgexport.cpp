// The spreadsheet commands: a new file in export/ of the user's data folder,
// opened in the desktop's program.

#include "grid/view/mgexport.h"

#include "grid/view/mgtreeprintdialog.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace rp::grid {

// Builds a new export path from the caption and the current time. Example: caption "Реєстр\nза
// рік" gives "Реєстр <stamp>.xlsx"; a second call in the same second finds that file and returns
// "Реєстр <stamp> (2).xlsx".
QString MGExportPath(const QString &caption, const QString &suffix)
{
    // The caption's first line, without what a file name cannot hold.
    static const QRegularExpression lineBreak(u"[\r\n]"_s);
    static const QRegularExpression forbidden(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s);
    // SectionSkipEmpty skips empty lines, so a caption that starts with a line break still yields
    // its first non-empty line.
    QString base = caption.section(lineBreak, 0, 0, QString::SectionSkipEmpty);
    base.replace(forbidden, u" "_s);
    // simplified() collapses the runs of spaces left by the replacement; trimmed() after left(60)
    // drops a space the cut may leave at the end.
    base = base.simplified().left(60).trimmed();
    while (base.endsWith(u'.'))
        base.chop(1);
    // An empty caption, or one made only of forbidden characters, falls back to a fixed name.
    if (base.isEmpty())
        base = u"Таблиця"_s;
    const QDir dir(QDir(userDataDir()).filePath(u"export"_s));
    const QString stamp = Clock::now().toString(u"yyyy-MM-dd HH-mm-ss"_s);
    QString path = dir.filePath(base + u' ' + stamp + suffix);
    // Numbering starts at 2 and rises until no file of that name exists.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(base + u' ' + stamp + u" ("_s + QString::number(n) + u')' + suffix);
    return path;
}

namespace {

// Reports only when some text was cut; `limit` is the length quoted in the message.
void tellCut(const TMGExportReport &report, int limit, QWidget *parent)
{
    if (report.cutTexts > 0)
        showMessage(u"Тексти, довші за %1 символів, обрізано до %1 символів: %2"_s.arg(limit).arg(report.cutTexts),
                    u"Увага"_s, MsgIcon::Information, MsgButtons::Ok, parent);
}

} // namespace

void ExportToExcel(TMGView *view, const QString &caption)
{
    TMGTreePrint choice;
    const TMGTreePrint *tree = nullptr;
    // Only tree views ask for a print variant; for other views `tree` stays null and the sheet is
    // flat.
    if (view->IsTree()) {
        if (!TMGTreePrintDialog::Ask(view, choice))
            return;
        tree = &choice;
        // The whole tree and a branch need a visible column that shows the tree; the current level
        // is flat and needs none.
        if (choice.kind != TMGTreePrint::CurrentLevel
            && std::none_of(view->Columns().begin(), view->Columns().end(),
                            [](const auto &c) { return c->Visible() && c->ShowTree(); })) {
            showMessage(u"Не знайдена колонка, яка б відображала дерево"_s, u"Увага"_s, MsgIcon::Information,
                        MsgButtons::Ok, view);
            return;
        }
    }
    const QString path = MGExportPath(caption, u".xlsx"_s);
    const TMGExportReport report = MGWriteXlsx(*view, caption, path, tree);
    tellCut(report, 32767, view);
    // When no program opens the file it is still saved, and its path is shown with the platform's
    // separators.
    if (!openWithDesktop(path))
        showMessage(u"Не знайдено програми для файлів .xlsx. Файл збережено: "_s + QDir::toNativeSeparators(path),
                    u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, view);
}

void ExportToCalc(TMGView *view, const QString &caption)
{
    // No tree dialog here: the .ods is always written flat.
    const QString path = MGExportPath(caption, u".ods"_s);
    MGWriteOds(*view, caption, path);
    if (!openWithDesktop(path))
        showMessage(u"OpenOffice не проінстальований\nФайл збережено: "_s + QDir::toNativeSeparators(path), u"Помилка"_s,
                    MsgIcon::Error, MsgButtons::Ok, view);
}

} // namespace rp::grid
