#pragma once

#include "platform/ftp.h"

#include <QString>
#include <QStringList>

// The scanned documents of a repair: pictures on the vendor's documents
// server named after the order number, kept once downloaded in the folder
// "files" beside the program.
namespace rp::reports {

// The documents server: SERVER_HOST, port 4042, passive mode, its user,
// and the connect and stall timeouts (15 s).
FtpSettings documentsServer();
void setDocumentsTimeout(int seconds); // tests

// The folder of the local copies.
QString picturesDir();

// The name a listed picture is kept under: its last path component, so no
// name leads outside the folder; empty for "", "." and "..".
QString pictureName(const QString &listed);

// An order number the window may ask the server about: digits only. An
// empty mask would list every customer's pictures.
bool isOrderNumber(const QString &number);

// The server's mask for an order ("123*") and whether a name fits it.
QString pictureMask(const QString &number);

// Local copies of an order's pictures, by name (no half-received files).
QStringList localPictures(const QString &number);

// Whether a file is a readable JPEG picture.
bool isJpegPicture(const QString &path);

} // namespace rp::reports
