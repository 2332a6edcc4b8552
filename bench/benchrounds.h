#pragma once

// Ours against a peer in rounds. The machines are shared and their load
// changes within a run, so one time of each says little: every round times
// both sides one after the other (which goes first alternates), a ratio is
// taken per round, and the figure is the median of those ratios, printed with
// its spread.
//
// Timed by hand (the operation takes long, or needs work between the sides):
//
//   rp::bench::Ratio fill;
//   rp::bench::inTurns(rounds, {[&](int) { ours = seconds(fillOurs); }, [&](int) { peer = seconds(fillPeer); }},
//                      [&](int) { fill.add(peer, ours); });
//
// or, for several operations on state each side keeps, inTurn(round, …) per
// operation, so that the sides' times of one operation lie moments apart.
//
// Timed by Google Benchmark (short operations repeated until they settle):
//
//   rp::bench::BenchmarkRounds rounds;
//   rounds.add("view_paint_ratio", BM_PaintView, BM_PaintPeer);
//   rounds.run(5);
//   summary.ratio("view_paint_ratio", rounds.peerOverOurs("view_paint_ratio"));
//
// and at the end summary.print(), whose BENCH lines end the output.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rp::bench {

// The number of rounds: RP_BENCH_ROUNDS when set, else the benchmark's own.
inline int roundCount(int fallback)
{
    const char *env = std::getenv("RP_BENCH_ROUNDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : fallback;
}

// Seconds one call of f takes.
template<typename F>
double seconds(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One comparison: a ratio of two times per round.
class Ratio
{
public:
    void add(double numerator, double denominator)
    {
        if (denominator > 0)
            m_ratios.push_back(numerator / denominator);
    }
    double median() const { return rp::bench::median(m_ratios); }
    double low() const { return m_ratios.empty() ? 0 : *std::min_element(m_ratios.begin(), m_ratios.end()); }
    double high() const { return m_ratios.empty() ? 0 : *std::max_element(m_ratios.begin(), m_ratios.end()); }
    int rounds() const { return int(m_ratios.size()); }

private:
    std::vector<double> m_ratios;
};

// One round of the contenders, in turns: round r starts with contender
// r mod n and goes round from there, so none always runs first (on a cold
// cache) or always after the same one.
inline void inTurn(int round, const std::vector<std::function<void()>> &contenders)
{
    const int n = int(contenders.size());
    for (int k = 0; k < n; ++k)
        contenders[size_t((round + k) % n)]();
}

// `rounds` rounds of the contenders in turns; afterRound, when given, runs at
// the end of each round: the place to add the round's ratios.
inline void inTurns(int rounds, const std::vector<std::function<void(int round)>> &contenders,
                    const std::function<void(int round)> &afterRound = {})
{
    std::vector<std::function<void()>> turn(contenders.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < contenders.size(); ++k)
            turn[k] = [&, k, r] { contenders[k](r); };
        inTurn(r, turn);
        if (afterRound)
            afterRound(r);
    }
}

// Google Benchmark functions compared in rounds. run() registers each pair
// once per round, all pairs of a round before the next round, the side that
// goes first alternating, and runs them with whatever else is registered;
// this reporter prints the usual table and keeps every run's time per
// iteration. The runs are named "<pair>/ours/round:<r>", so the usual
// --benchmark_filter still picks pairs.
class BenchmarkRounds : public benchmark::ConsoleReporter
{
public:
    using Function = void (*)(benchmark::State &);
    using Setup = std::function<void(benchmark::internal::Benchmark *)>;

    // setup is applied to our side in every round (units, iterations), and to
    // the peer's too unless it has a setup of its own.
    void add(const std::string &name, Function ours, Function peer, Setup setup = {}, Setup peerSetup = {})
    {
        Setup forPeer = peerSetup ? std::move(peerSetup) : setup;
        m_pairs.push_back({name, ours, peer, std::move(setup), std::move(forPeer)});
    }

    void run(int rounds)
    {
        for (int r = 0; r < rounds; ++r) {
            for (const Pair &p : m_pairs) {
                const bool oursFirst = r % 2 == 0;
                registerSide(p, oursFirst, r);
                registerSide(p, !oursFirst, r);
            }
        }
        benchmark::RunSpecifiedBenchmarks(this);
    }

    // Seconds per iteration of a registered benchmark's runs, in run order.
    const std::vector<double> &times(const std::string &runName) const
    {
        static const std::vector<double> none;
        const auto it = m_times.find(runName);
        return it == m_times.end() ? none : it->second;
    }

    Ratio peerOverOurs(const std::string &name) const { return ratio(name, "peer", "ours"); }
    Ratio oursOverPeer(const std::string &name) const { return ratio(name, "ours", "peer"); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.iterations > 0 && !run.error_occurred)
                m_times[run.run_name.function_name].push_back(run.real_accumulated_time / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    struct Pair
    {
        std::string name;
        Function ours;
        Function peer;
        Setup oursSetup;
        Setup peerSetup;
    };

    static std::string sideName(const std::string &pair, const char *side, int round)
    {
        return pair + "/" + side + "/round:" + std::to_string(round + 1);
    }

    void registerSide(const Pair &p, bool ours, int round)
    {
        benchmark::internal::Benchmark *b =
            benchmark::RegisterBenchmark(sideName(p.name, ours ? "ours" : "peer", round).c_str(), ours ? p.ours : p.peer);
        const Setup &setup = ours ? p.oursSetup : p.peerSetup;
        if (setup)
            setup(b);
    }

    Ratio ratio(const std::string &name, const char *numerator, const char *denominator) const
    {
        Ratio out;
        for (int r = 0;; ++r) {
            const std::vector<double> &n = times(sideName(name, numerator, r));
            const std::vector<double> &d = times(sideName(name, denominator, r));
            if (n.empty() || d.empty())
                break;
            out.add(n.front(), d.front());
        }
        return out;
    }

    std::vector<Pair> m_pairs;
    std::map<std::string, std::vector<double>> m_times;
};

// The figures of a benchmark program: print() shows each with its spread,
// then the BENCH lines, which end the output.
class Summary
{
public:
    void ratio(const std::string &name, const Ratio &r, const char *unit = "x")
    {
        m_lines.push_back({name, r.median(), unit, 2});
        std::printf("%-28s median %8.2f  (rounds %d, low %.2f, high %.2f)\n", name.c_str(), r.median(), r.rounds(), r.low(),
                    r.high());
    }
    void value(const std::string &name, double v, const char *unit, int decimals = 2)
    {
        m_lines.push_back({name, v, unit, decimals});
    }
    void print() const
    {
        for (const Line &l : m_lines)
            std::printf("BENCH %s %.*f %s\n", l.name.c_str(), l.decimals, l.value, l.unit.c_str());
        std::fflush(stdout);
    }

private:
    struct Line
    {
        std::string name;
        double value;
        std::string unit;
        int decimals;
    };
    std::vector<Line> m_lines;
};

} // namespace rp::bench
