/*
 * Keeps the day norms of the four stages in the user's INI settings, and works out which stage an
 * operation is in and since when. stageOf picks the stage from a row's flags and date serials.
 * daysOver compares the whole days since that start with the stage's norm.
 */
#include "register/stagenorms.h"

#include "session/operationstatus.h"

#include <QSettings>

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::reestr {

namespace {

// The settings of the program under its own name, as the user's.
QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"Ривен Портал"_s, u"Ривен Портал"_s);
}

// Each stage has its own key under norms/; None gets an empty key.
QString key(Stage stage)
{
    switch (stage) {
    case Stage::AwaitingApproval: return u"norms/awaiting_approval"_s;
    case Stage::Intake: return u"norms/intake"_s;
    case Stage::AtCentre: return u"norms/at_centre"_s;
    case Stage::Ready: return u"norms/ready"_s;
    case Stage::None: break;
    }
    return {};
}

} // namespace

int StageNorms::of(Stage stage) const
{
    switch (stage) {
    case Stage::AwaitingApproval: return awaitingApproval;
    case Stage::Intake: return intake;
    case Stage::AtCentre: return atCentre;
    case Stage::Ready: return ready;
    case Stage::None: break;
    }
    return 0;
}

void StageNorms::set(Stage stage, int days)
{
    switch (stage) {
    case Stage::AwaitingApproval: awaitingApproval = days; break;
    case Stage::Intake: intake = days; break;
    case Stage::AtCentre: atCentre = days; break;
    case Stage::Ready: ready = days; break;
    case Stage::None: break;
    }
}

StageNorms StageNorms::load()
{
    StageNorms norms;
    const QSettings s = settings();
    for (Stage stage : kStages) {
        bool ok = false;
        // A missing or non-numeric value leaves ok false. That case, and any value outside
        // kMinDays..kMaxDays, keeps the norm of a default StageNorms.
        const int days = s.value(key(stage)).toInt(&ok);
        if (ok && days >= kMinDays && days <= kMaxDays)
            norms.set(stage, days);
    }
    return norms;
}

void StageNorms::save() const
{
    QSettings s = settings();
    for (Stage stage : kStages)
        s.setValue(key(stage), of(stage));
    // sync writes the settings out now rather than when s is destroyed.
    s.sync();
}

QString stageName(Stage stage)
{
    switch (stage) {
    case Stage::AwaitingApproval: return u"Очікує погодження ціни"_s;
    case Stage::Intake: return u"Прийнято, не відправлено"_s;
    case Stage::AtCentre: return u"У сервісному центрі"_s;
    case Stage::Ready: return u"Готово, чекає видачі"_s;
    case Stage::None: break;
    }
    return {};
}

StageStart stageOf(const StageRow &r)
{
    using namespace rp::session;
    // A date serial of 0 counts as missing, so first falls back to the other date. For example,
    // lastUpdater 0 and datar 45000 give a start of 45000.
    auto first = [](double a, double b) { return a > 0 ? a : b; };
    // A nonzero regionUserOut means the operation is in no stage.
    if (r.regionUserOut != 0)
        return {};
    StageStart s;
    // Awaiting approval is tested first, so it wins whatever the state is.
    if (r.isExecr == repair::AwaitingApproval)
        s = {Stage::AwaitingApproval, first(r.lastUpdater, r.datar)};
    else if (r.state == stage::Intake)
        s = {Stage::Intake, r.data};
    else if (r.state == stage::Repair || (r.state == stage::Issue && r.isExecv != kIssued))
        s = {Stage::AtCentre, first(r.datar, r.data)};
    else if (r.state == stage::Issue && r.isExecv == kIssued)
        s = {Stage::Ready, first(r.data2v, r.datav)};
    // A stage with no positive start date counts as no stage.
    if (s.start <= 0)
        return {};
    return s;
}

int daysOver(const StageStart &start, const StageNorms &norms, double nowSerial)
{
    if (start.stage == Stage::None || start.start <= 0)
        return 0;
    // For example, now 45010.7 and start 45003.2 give floor(7.5) = 7 days. A norm of 5 makes that
    // 2 days over; a norm of 9 makes it 0.
    const double days = std::floor(nowSerial - start.start);
    const double over = days - norms.of(start.stage);
    return over > 0 ? int(over) : 0;
}

} // namespace rp::reestr
