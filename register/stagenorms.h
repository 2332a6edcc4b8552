#pragma once

// Days-in-stage norms: how long an operation not yet handed out may stay in
// a stage before the register marks it overdue. The norms are the
// workstation's own, kept in the user's settings of the program; the
// server's database is not changed for them.

#include <QString>

namespace rp::reestr {

enum class Stage {
    None,             // handed out, or no date to count from
    AwaitingApproval, // IS_EXECR 2
    Intake,           // STATE 0: not yet sent to the centre
    AtCentre,         // STATE 1, or 2 not yet back at the point
    Ready,            // STATE 2 with IS_EXECV 1: waiting for pickup
};

struct StageNorms
{
    int awaitingApproval = 3;
    int intake = 2;
    int atCentre = 14;
    int ready = 30;

    int of(Stage stage) const;
    void set(Stage stage, int days);

    static constexpr int kMinDays = 1;
    static constexpr int kMaxDays = 365;

    // The norms of the user's settings; an absent or unusable value gives
    // the default.
    static StageNorms load();
    void save() const;
    bool operator==(const StageNorms &) const = default;
};

// The stages in the order the norms window lists them, with their names.
inline constexpr Stage kStages[] = {Stage::AwaitingApproval, Stage::Intake, Stage::AtCentre, Stage::Ready};
QString stageName(Stage stage);

// The values of a register row the stage is read from; dates as day
// serials, 0 when empty.
struct StageRow
{
    int regionUserOut = 0;
    int isExecr = 0;
    int state = 0;
    int isExecv = 0;
    double lastUpdater = 0;
    double datar = 0;
    double data = 0;
    double data2v = 0;
    double datav = 0;
};

struct StageStart
{
    Stage stage = Stage::None;
    double start = 0; // day serial
};

// The first stage that matches the row and the date it is counted from.
StageStart stageOf(const StageRow &row);
// Whole days from the start to now beyond the stage's norm; 0 when within
// it (exactly the norm is not over) or when there is no stage.
int daysOver(const StageStart &start, const StageNorms &norms, double nowSerial);

} // namespace rp::reestr
