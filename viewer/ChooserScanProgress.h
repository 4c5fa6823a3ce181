// The data file chooser's progress while it reads the headers of a folder: nothing shows for a
// scan that ends within a blink; a longer one shows the folder, a bar and a Cancel, and lets window
// events run after every header so that every window keeps answering meanwhile.
#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/qt/ElidedLabel.h"

class QLabel;
class QProgressBar;
class QPushButton;

class ChooserScanProgress : public QDialog {
  public:
    // How long a scan runs before its progress shows.
    static constexpr int64_t kShowAfterMs = 200;

    // A scan of folder starts now; owner is the window the scan serves.
    ChooserScanProgress(QWidget* owner, const std::string& folder);

    // For ScanWaveFiles: shows the window once the scan has run kShowAfterMs, moves the bar, lets
    // window events run; false once Cancel (or Escape, or the close box) has been given.
    bool step(size_t read, size_t total);
    bool cancelled() const { return cancelled_; }

    platform::qt::ElidedLabel* lblFolder;  // the folder, shortened in its middle when long
    QLabel* lblCap;                        // what is being done
    QProgressBar* pbrProg;
    QPushButton* cmdCancel;

  protected:
    void reject() override;

  private:
    int64_t startMs_;
    bool cancelled_ = false;
};
