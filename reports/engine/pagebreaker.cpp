#include "reports/engine/pagebreaker.h"

namespace rp::report {

namespace {
// Millimetre fractions from adding up band heights must not push a band
// that fits exactly onto the next page.
constexpr double kSlack = 1e-6;
}

PageBreaker::PageBreaker(const Metrics &m)
    : m_m(m)
    , m_y(m.pageHeader)
{
}

PageBreaker::Slot PageBreaker::breakPage()
{
    ++m_page;
    m_y = m_m.pageHeader + m_repeated;
    m_pageHasBands = false;
    return {m_page, m_y, true};
}

PageBreaker::Slot PageBreaker::place(double height)
{
    Slot slot{m_page, m_y, false};
    if (height > room() + kSlack && m_pageHasBands) {
        slot = breakPage();
    }
    m_y += height;
    m_pageHasBands = true;
    return slot;
}

bool PageBreaker::needsNewPageFor(double height) const
{
    return m_pageHasBands && height > room() + kSlack && height <= freshRoom() + kSlack;
}

} // namespace rp::report
