#pragma once

#include <QString>
#include <QStringList>

// The codes an operation carries in OPERATE (kind, stage, repair and issue
// state, warranty, payment) and the texts the windows show for them: one
// definition that the register, the counter windows and the lists read.
namespace rp::session {

namespace opercode {
inline constexpr int Intake = 1; // one device accepted at a point
inline constexpr int List = 6;   // a list with its RAHUNOK_DETAL lines
}

// STATE
namespace stage {
inline constexpr int Intake = 0; // "прийом"; an intake in it counts as open
inline constexpr int Repair = 1; // "ремонт"
inline constexpr int Issue = 2;  // "видача": back from repair
}

// The stage of STATE in the status model's words; empty for other values.
inline QString stageText(int state)
{
    switch (state) {
    case stage::Intake: return QStringLiteral("прийом");
    case stage::Repair: return QStringLiteral("ремонт");
    case stage::Issue: return QStringLiteral("видача");
    default: return {};
    }
}
// An operation handed back to its customer (REGION_USER_OUT > 0).
inline QString handedOutText()
{
    return QStringLiteral("видано");
}

// IS_EXECR
namespace repair {
inline constexpr int Diagnosis = 0;
inline constexpr int Done = 1;
inline constexpr int AwaitingApproval = 2;
inline constexpr int Approved = 3;
inline constexpr int AwaitingPart = 4;
inline constexpr int InRepair = 5;
}

// The register's status text of IS_EXECR; empty for other values.
inline QString repairStatusText(int isExecr)
{
    switch (isExecr) {
    case repair::Diagnosis: return QStringLiteral("На діагностиці");
    case repair::Done: return QStringLiteral("Виконано");
    case repair::AwaitingApproval: return QStringLiteral("На погоджені ціни ");
    case repair::Approved: return QStringLiteral("Погоджена ціна");
    case repair::AwaitingPart: return QStringLiteral("Очікує деталь");
    case repair::InRepair: return QStringLiteral("Ремонт");
    default: return {};
    }
}

// IS_GAR: 1 has no name (shown bold in the register).
namespace warranty {
inline constexpr int None = 0;         // "Не гарантійний"
inline constexpr int Manufacturer = 2; // "Виробник"
inline constexpr int PreSale = 3;      // "Допродажний"
}
// OUT_GAR 1: taken off warranty ("Знятий з гарантії").
inline constexpr int kOffWarranty = 1;

// OPTYPE of a list
namespace listtype {
inline constexpr int NotByPoint = 0; // shown blank, printed like a shipment list
inline constexpr int Shipment = 1;   // "Відправка телефонів"
inline constexpr int Financial = 3;  // "Фінансова звітність"
}

// The register's kinds of operations for its filter search: the items of
// cb_period and the condition line each adds.
struct PeriodFilter
{
    QString item;
    QString condition;
};
inline const QList<PeriodFilter> &periodFilters()
{
    static const QList<PeriodFilter> filters{
        {QStringLiteral("прийом,ремонт,видача"), QStringLiteral("and o.region_user_out=0")},
        {QStringLiteral("прийом"), QStringLiteral("and o.state = 0 and o.region_user_out=0")},
        {QStringLiteral("ремонт"), QStringLiteral("and o.state = 1 and o.region_user_out=0")},
        {QStringLiteral("видача"), QStringLiteral("and o.state = 2 and o.region_user_out=0")},
        {QStringLiteral("ремонт-виконано"), QStringLiteral("and o.is_execr = 1 and o.is_execv=0 and o.region_user_out=0")},
        {QStringLiteral("видача-виконано"), QStringLiteral("and o.is_execv = 1 and o.region_user_out=0")},
        {QStringLiteral("Видані"), QStringLiteral("and o.region_user_out>0")},
    };
    return filters;
}

// The register's warranty filter: the items of its list and the condition
// line of each (item 0 adds none).
inline const QList<PeriodFilter> &warrantyFilters()
{
    static const QList<PeriodFilter> filters{
        {QStringLiteral("Всі (гарантійність)"), QString()},
        {QStringLiteral("Не гарантійні"), QStringLiteral("and o.is_gar = 0")},
        {QStringLiteral("Гарантійні"), QStringLiteral("and o.is_gar = 2")},
        {QStringLiteral("Допродажні"), QStringLiteral("and o.is_gar = 3")},
    };
    return filters;
}

} // namespace rp::session
