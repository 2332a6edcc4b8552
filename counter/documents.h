#pragma once

// The counter's printed documents: which template a window runs and the
// variables it answers, computed from plain values so that a test or a
// benchmark can answer them without the window.

#include "counter/intakefields.h"
#include "session/usercontext.h"

#include <QString>
#include <QVariant>

namespace rp::counter {

// The group of points that prints the second layout of the documents.
inline constexpr qint64 kMobilochkaGroup = 100000004;

// The intake receipt of a user's group.
QString receiptTemplate(qint64 groupCod);
// The issue document: "OK" always prints the first layout, the print button
// the layout of the user's group.
QString issueTemplate(qint64 groupCod, bool printButton);

// Answers one of the receipt's 25 variables (names compared exactly);
// false, with the value untouched, for any other name. povtor is the notes
// as stored (with the save's lines) or as shown (the edit).
bool receiptValue(const IntakeFields &f, const QString &povtor, const UserContext &context, const QString &name,
                  QVariant &value);

// What the issue document prints of one operation.
struct IssueDocument
{
    QString number;
    QString total;     // e_suma_all
    QDate issueDate;   // dp_data2
    QString model;
    QString imei;
    QString serial;
    QString condition; // COMMENT2 at intake
    QString defects;   // COMMENTR
    QString work;      // COMMENT2R
    QString addFields; // COMMENT4
    QString complect;  // the completeness memo
};

// Answers one of the issue document's 15 variables; false for other names.
bool issueValue(const IssueDocument &d, const UserContext &context, const QString &name, QVariant &value);

} // namespace rp::counter
