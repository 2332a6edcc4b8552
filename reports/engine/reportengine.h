#pragma once

#include "reports/engine/preparedreport.h"
#include "reports/engine/reporttemplate.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <functional>

namespace rp::report {

// A table of rows that a master band walks: First, then Next until Eof.
// The engine reads no values from it; the value callback answers the row
// variables from wherever the dataset stands.
class Dataset
{
public:
    virtual ~Dataset() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() = 0;
};

// Asked for every variable met, with its name exactly as the template
// writes it. Leaving value invalid means "not answered": the engine then
// uses its built-ins (PAGE#, TOTALPAGES, DATE, TIME, LINE#) or prints
// nothing.
using ValueCallback = std::function<void(const QString &name, QVariant &value)>;

// Called for every picture object when a template is read and again each
// time the object is copied into the report being prepared; it may replace
// the object's picture.
using PictureHook = std::function<void(ReportObject &object)>;

// Turns a template into prepared pages.
class ReportEngine
{
public:
    ReportEngine();

    // Reads a template; the picture hook sees its pictures as they are read.
    bool loadTemplate(const QString &fileName, ErrorDetails *error);
    void setTemplate(const ReportTemplate &t) { m_template = t; }
    const ReportTemplate &reportTemplate() const { return m_template; }
    bool hasTemplate() const { return !m_template.pages.isEmpty(); }

    void setValueCallback(ValueCallback cb) { m_values = std::move(cb); }
    void setPictureHook(PictureHook hook) { m_pictureHook = std::move(hook); }

    // Datasets are found by name without regard to letter case, as the
    // windows name the same dataset "InfoDataset" and "infoDataset".
    void addDataset(const QString &name, Dataset *dataset);
    void removeDataset(const QString &name);

    // Formats of the built-ins and of numbers and dates the callback answers.
    void setLocale(const QLocale &locale) { m_locale = locale; }
    void setDateFormat(const QString &format) { m_dateFormat = format; }
    void setTimeFormat(const QString &format) { m_timeFormat = format; }

    bool prepare(PreparedReport *out, ErrorDetails *error);

    // The text a value prints as.
    QString valueText(const QVariant &v) const;

private:
    friend class Preparation;
    ReportTemplate m_template;
    ValueCallback m_values;
    PictureHook m_pictureHook;
    QHash<QString, Dataset *> m_datasets; // keys in lower case
    QLocale m_locale;
    QString m_dateFormat = QStringLiteral("dd.MM.yyyy");
    QString m_timeFormat = QStringLiteral("HH:mm:ss");
};

} // namespace rp::report
