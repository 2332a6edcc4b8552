#pragma once

namespace rp::report {

// Decides where bands go down the pages of one template page: a band that
// does not fit in what is left above the page footer starts a new page,
// below the page header and, while a master band runs, below its repeated
// column header. No painting and no text: heights in, places out.
class PageBreaker
{
public:
    struct Metrics
    {
        double body = 0;       // height between the top and bottom margins
        double pageHeader = 0; // printed at the top of every page
        double pageFooter = 0; // printed at the bottom of every page
    };

    struct Slot
    {
        int page = 0;
        double y = 0;         // from the top of the body
        bool newPage = false; // the band opened this page
    };

    explicit PageBreaker(const Metrics &m);

    // The height of the header reprinted at the top of each new page while
    // a master band runs; 0 when none.
    void setRepeatedHeader(double height) { m_repeated = height; }

    // Places a band. A band taller than a whole page still gets a page of
    // its own (and is cut at the footer) rather than stopping the report.
    Slot place(double height);

    // Starts a new page whatever room is left.
    Slot breakPage();

    // Whether bands of this total height, which are to stay on one page,
    // must start a new page: they do not fit in the room left, this page
    // already has bands, and a fresh page would hold them. Bands taller
    // than a fresh page go down the pages one by one instead.
    bool needsNewPageFor(double height) const;

    int page() const { return m_page; }
    int pageCount() const { return m_page + 1; }
    double y() const { return m_y; }
    double room() const { return m_m.body - m_m.pageFooter - m_y; }
    double footerY() const { return m_m.body - m_m.pageFooter; }
    // Room below the page header and the repeated header of a new page.
    double freshRoom() const { return m_m.body - m_m.pageFooter - m_m.pageHeader - m_repeated; }

private:
    Metrics m_m;
    double m_repeated = 0;
    int m_page = 0;
    double m_y = 0;
    bool m_pageHasBands = false;
};

} // namespace rp::report
