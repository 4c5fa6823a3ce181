// The instrument and channel chooser: a small modal dialog listing the eight instrument slots by
// serial number. The caller sets gSelectMode (1 balance, 3 or 4 one instrument), shows it, and reads
// gSelSerial (-1 cancelled, 0 "All Meters", 9999999 the "disconnect" entry or a refused channel)
// and, in mode 1, gSelChannel (0 "All Channels", 1..4).
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class frmSelectMeterCh : public QDialog {
public:
    explicit frmSelectMeterCh(QWidget* parent = nullptr);

    void cmdRun_Click();
    void cmdCancel_Click();

    QGroupBox* fraMeter;
    QLabel* lblMeter;
    QComboBox* cmbMeter;
    QLabel* lblChannel;
    QComboBox* cmbChannel;
    QPushButton* cmdRun;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void setCaptions();
};

// Shows the chooser modally in `mode` and returns gSelSerial.
int32_t ShowMeterChooser(int16_t mode);
