#pragma once

class QWidget;
class TPogodForm;
class TRemontForm;

namespace rp::reestr {

// The repair data and cost approval windows exist from program start,
// hidden. Every opening puts a new window in place of the one there is, so
// nothing of an earlier opening carries over.
void createRepairWindows(QWidget *mainWindow);
TRemontForm *newRepairWindow(QWidget *parent);
TPogodForm *newApprovalWindow(QWidget *parent);

} // namespace rp::reestr
