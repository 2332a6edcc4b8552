#pragma once

#include "reports/engine/preparedreport.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace rp {

// What a kept document belongs to: an order (receipts and issue acts), a
// list (its acts) or a user (the statistics).
enum class ArchiveKind {
    Order,
    List,
    Statistics,
};

// The folder of one order, list or user under the user's data folder:
// <DB_COD>/orders/<N_NAKL>, <DB_COD>/lists/<list>, <DB_COD>/statistics/<ID>.
struct ArchivePlace
{
    ArchiveKind kind = ArchiveKind::Order;
    qint64 database = 0; // DB_COD
    QString number;      // as the window shows it; only digits are taken
};

// One kept document: the prepared report that the preview reopens and the
// PDF written beside it.
struct ArchivedDocument
{
    QString prepared; // *.rpr
    QString pdf;
    QString templateName;
    QDateTime time;
};

// Every prepared receipt, act and statistics report is kept as a PDF and as
// a prepared report, under a name made of its template and the time, never
// over an earlier one.
class DocumentArchive
{
public:
    // The place's folder; empty, with the reason, when its number is no
    // number (a folder name is never made of other text).
    static QString folder(const ArchivePlace &place, QString *error = nullptr);

    // Claims both names at once (never over an earlier document) and writes
    // the files on the archive's own thread, so that the preview does not
    // wait for the PDF. false with the reason when the folder or the names
    // cannot be made; a write that fails later removes both files and calls
    // failed with the reason on the GUI thread. folder gets the place's
    // folder, also on failure, for the message.
    static bool keep(const report::PreparedReport &report, const QString &templateFile, const ArchivePlace &place,
                     const QDateTime &when, QString *folder, QString *error,
                     std::function<void(const QString &reason)> failed = {});
    // Returns once every document handed to keep() is written (or removed).
    static void waitForWrites();

    // The place's documents, newest first; waits for the writes first.
    static QList<ArchivedDocument> documents(const ArchivePlace &place);
    static bool hasDocuments(const ArchivePlace &place);
};

} // namespace rp
