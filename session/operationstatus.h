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

// The repair state list of the repair data window (cb_exec): item i is
// IS_EXECR i. "На погоджені ціни" has no trailing blank here, unlike the
// register's status text.
inline const QStringList &repairStateItems()
{
    static const QStringList items{
        QStringLiteral("На діагностиці"), QStringLiteral("Виконано"),     QStringLiteral("На погоджені ціни"),
        QStringLiteral("Погоджена ціна"), QStringLiteral("Очікує деталь"), QStringLiteral("Ремонт"),
    };
    return items;
}

// IS_GAR: 1 has no name (shown bold in the register).
namespace warranty {
inline constexpr int None = 0;         // "Не гарантійний"
inline constexpr int Manufacturer = 2; // "Виробник"
inline constexpr int PreSale = 3;      // "Допродажний"
}
// OUT_GAR 1: taken off warranty ("Знятий з гарантії").
inline constexpr int kOffWarranty = 1;

// The warranty list of the repair data window (cb_gar), its last item blank.
inline const QStringList &warrantyItems()
{
    static const QStringList items{QStringLiteral("Не гарантійний"), QStringLiteral("Виробник"),
                                   QStringLiteral("Допродажний"), QString()};
    return items;
}
// The cb_gar item of an IS_GAR value; -1 (nothing selected) for 1 and others.
inline int warrantyItemIndex(int isGar)
{
    switch (isGar) {
    case warranty::None: return 0;
    case warranty::Manufacturer: return 1;
    case warranty::PreSale: return 2;
    default: return -1;
    }
}

// IS_EXECV of an intake operation: issued to the customer.
inline constexpr int kIssued = 1;
// IS_PROPLAT: paid.
inline constexpr int kPaid = 1;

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
