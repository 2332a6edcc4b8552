#pragma once

#include "reports/engine/preparedreport.h"
#include "reports/engine/previewwindow.h"

#include <QImage>

namespace rp::test {

// Takes the place of the modal preview while it lives: counts the reports
// the windows show and keeps the last one.
struct PreviewSpy
{
    int shown = 0;
    report::PreparedReport last;

    PreviewSpy()
    {
        report::PreviewWindow::setShowHandler([this](report::PreviewWindow &w) {
            ++shown;
            last = w.report();
        });
    }
    ~PreviewSpy() { report::PreviewWindow::setShowHandler({}); }
    PreviewSpy(const PreviewSpy &) = delete;
    PreviewSpy &operator=(const PreviewSpy &) = delete;

    // The first picture on the first page.
    QImage picture() const
    {
        for (const report::PreparedItem &it : last.pages.value(0).items)
            if (it.kind == report::ObjectKind::Picture && !it.picture.isNull())
                return it.picture;
        return {};
    }
};

} // namespace rp::test
