/*
 * Stores a prepared report in a binary QDataStream file, reads it back, and searches its texts.
 * save writes a raw signature, a format version, the title, each page's size and items, and then
 * the overflow notes. load checks the signature and version first. It reads everything into a
 * local report and assigns it to *this only after the whole stream has read cleanly. The paired
 * write/read helpers for items and overflows define the format, so their field orders must match
 * exactly.
 */
#include "reports/engine/preparedreport.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QTextDocumentFragment>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace rp::report {

namespace {
constexpr char kMagic[] = "RPORTAL-PREPARED-REPORT";
// Version 1 had neither the overflow mark of an item nor the overflow notes.
constexpr qint32 kVersion = 2;

// The order of fields here is the file format, and read must take the same fields in the same
// order. Padding and the overflow mark come last because they were added in version 2.
void write(QDataStream &s, const PreparedItem &it)
{
    s << qint32(it.kind) << it.rect << it.text << it.style.family << it.style.size << it.style.bold << it.style.italic
      << it.style.underline << qint32(it.style.align) << it.style.wrap << it.frame.left << it.frame.top << it.frame.right
      << it.frame.bottom << it.frame.width << it.fill << it.color << it.lineWidth << it.barcodeType << it.showBarcodeText
      << it.picture << it.keepAspect << it.style.paddingX << it.style.paddingY << it.overflow;
}

bool read(QDataStream &s, PreparedItem &it, qint32 version, QString *error)
{
    qint32 kind = 0, align = 0;
    // The kind and alignment are read into plain qint32 locals and converted only after the range
    // check below.
    s >> kind >> it.rect >> it.text >> it.style.family >> it.style.size >> it.style.bold >> it.style.italic
        >> it.style.underline >> align >> it.style.wrap >> it.frame.left >> it.frame.top >> it.frame.right
        >> it.frame.bottom >> it.frame.width >> it.fill >> it.color >> it.lineWidth >> it.barcodeType >> it.showBarcodeText
        >> it.picture >> it.keepAspect;
    // Version 1 items end here, so their padding and overflow mark keep the struct defaults.
    if (version >= 2)
        s >> it.style.paddingX >> it.style.paddingY >> it.overflow;
    // Only enum values from Text through Rect are accepted. Any other value fails the whole load
    // instead of producing an unknown kind.
    if (kind < int(ObjectKind::Text) || kind > int(ObjectKind::Rect)) {
        *error = u"Файл звіту пошкоджено"_s;
        return false;
    }
    it.kind = ObjectKind(kind);
    it.style.align = align;
    // The barcode symbol is not stored in the file but rebuilt from type, data and text flag on
    // every load. An encoding failure fails the load with encodeBarcode's message. Empty data
    // leaves barcode null.
    if (it.kind == ObjectKind::Barcode && !it.text.isEmpty()) {
        auto sym = std::make_shared<BarcodeSymbol>();
        if (!encodeBarcode(it.barcodeType, it.text, it.showBarcodeText, sym.get(), error))
            return false;
        it.barcode = sym;
    }
    return true;
}

void write(QDataStream &s, const Overflow &o)
{
    s << qint32(o.page) << qint32(o.band) << qint32(o.bandLine) << qint32(o.objectLine) << qint32(o.objectColumn) << o.source
      << o.text;
}

void read(QDataStream &s, Overflow &o)
{
    qint32 page = 0, band = 0, bandLine = 0, line = 0, column = 0;
    s >> page >> band >> bandLine >> line >> column >> o.source >> o.text;
    o.page = page;
    // A band number out of range is clamped to the ReportTitle..PageFooter range instead of
    // failing the load.
    o.band = BandType(std::clamp(band, qint32(BandType::ReportTitle), qint32(BandType::PageFooter)));
    o.bandLine = bandLine;
    o.objectLine = line;
    o.objectColumn = column;
}
} // namespace

QString Overflow::describe() const
{
    // The final two-argument arg fills %6 and %7 in one pass, so a percent sign inside the
    // template source is not taken as a placeholder.
    return u"сторінка %1, смуга %2 (рядок %3), об'єкт у рядку %4, позиція %5 «%6»: не вміщується «%7»"_s.arg(page)
        .arg(bandTypeName(band))
        .arg(bandLine)
        .arg(objectLine)
        .arg(objectColumn)
        .arg(source, text);
}

bool PreparedReport::save(const QString &fileName, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed save
    // leaves any existing file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = u"Не вдалося записати файл %1: %2"_s.arg(fileName, f.errorString());
        return false;
    }
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_4);
    // sizeof kMagic includes the terminating zero byte, and load compares exactly the same number
    // of bytes.
    s.writeRawData(kMagic, sizeof kMagic);
    // Each list is preceded by its qint32 count so load knows how many entries to read.
    s << kVersion << title << qint32(pages.size());
    for (const PreparedPage &p : pages) {
        s << p.size << qint32(p.items.size());
        for (const PreparedItem &it : p.items)
            write(s, it);
    }
    s << qint32(overflows.size());
    for (const Overflow &o : overflows)
        write(s, o);
    if (s.status() != QDataStream::Ok || !f.commit()) {
        *error = u"Не вдалося записати файл %1: %2"_s.arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool PreparedReport::load(const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"Не вдалося відкрити файл %1"_s.arg(fileName);
        return false;
    }
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_4);
    char magic[sizeof kMagic] = {};
    qint32 version = 0, pageCount = 0;
    // A short read and a wrong signature are reported with the same message.
    if (s.readRawData(magic, sizeof magic) != int(sizeof magic) || memcmp(magic, kMagic, sizeof kMagic) != 0) {
        *error = u"Файл %1 не є збереженим звітом цієї програми"_s.arg(fileName);
        return false;
    }
    s >> version;
    // Any version from 1 up to the current kVersion is accepted. Newer files are refused.
    if (version < 1 || version > kVersion) {
        *error = u"Файл %1 збережено іншою версією програми"_s.arg(fileName);
        return false;
    }
    PreparedReport r;
    s >> r.title >> pageCount;
    // The loops stop as soon as the stream fails, and the check after them reports the shortfall.
    for (qint32 i = 0; i < pageCount && s.status() == QDataStream::Ok; ++i) {
        PreparedPage p;
        qint32 n = 0;
        s >> p.size >> n;
        for (qint32 j = 0; j < n && s.status() == QDataStream::Ok; ++j) {
            PreparedItem it;
            // read has already set the error message. *this is left unchanged.
            if (!read(s, it, version, error))
                return false;
            p.items.append(it);
        }
        r.pages.append(p);
    }
    // Version 1 files have no overflow section.
    if (version >= 2 && s.status() == QDataStream::Ok) {
        qint32 n = 0;
        s >> n;
        for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            Overflow o;
            read(s, o);
            r.overflows.append(o);
        }
    }
    // A negative or truncated page count also lands here, because the number of pages read then
    // differs from pageCount.
    if (s.status() != QDataStream::Ok || r.pages.size() != pageCount) {
        *error = u"Файл звіту %1 пошкоджено або обрізано"_s.arg(fileName);
        return false;
    }
    *this = r;
    return true;
}

QList<SearchHit> PreparedReport::find(const QString &what) const
{
    QList<SearchHit> hits;
    // An empty query finds nothing rather than matching every text.
    if (what.isEmpty())
        return hits;
    for (int p = 0; p < pages.size(); ++p) {
        const auto &items = pages[p].items;
        for (int i = 0; i < items.size(); ++i) {
            const PreparedItem &it = items[i];
            if (it.kind != ObjectKind::Text && it.kind != ObjectKind::RichText && it.kind != ObjectKind::Barcode)
                continue;
            // Rich text is reduced to plain text so HTML tags cannot match, and barcodes are
            // searched by their data.
            const QString text = it.kind == ObjectKind::RichText ? QTextDocumentFragment::fromHtml(it.text).toPlainText() : it.text;
            if (text.contains(what, Qt::CaseInsensitive))
                hits.append({p, i, it.rect});
        }
    }
    return hits;
}

} // namespace rp::report
