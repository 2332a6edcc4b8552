// The report template loader: any file either loads or is refused with a
// message for the user; it never crashes or hangs.

#include "reports/engine/errordetails.h"
#include "reports/engine/reporttemplate.h"
#include "tests/fuzz/fuzzinput.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text objects measure with fonts: a GUI application, without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    rp::report::ReportTemplate t;
    rp::report::ErrorDetails error;
    const bool loaded = t.loadFromData(bytes, &error);
    if (loaded == error.hasError())
        fuzz::fail(loaded ? "a template loaded with an error" : "a template was refused without a message",
                   QString::fromUtf8(bytes.left(200)));
    if (!loaded && error.text().trimmed().isEmpty())
        fuzz::fail("the refusal has no text", QString::fromUtf8(bytes.left(200)));
    (void)t.pictureObjects();
    return 0;
}
