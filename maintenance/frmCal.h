// The calibration output window: +1 V, 0 V or -1 V on the analog outputs of a KM-5534a or
// KM-5568a whose serial number the opener writes into lblSer. Closing it switches an output it
// switched on, or may have, back off.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;
class QPixmap;

class frmCal : public QDialog {
public:
    explicit frmCal(QWidget* parent = nullptr);

    void cmdCal_Click(int Index);
    void cmdCancel_Click();

    // True (-1) once this window may have switched the output on: a CAL command accepted, or a
    // +CAL or -CAL sent whatever its answer.
    int16_t calOutputOn = 0;
    // Which picture each button shows: false normal, true active.
    std::array<bool, 3> activePicture{};

    QLabel* lblSer;  // hidden: the instrument's serial number in seven digits
    QGroupBox* fraCal;
    QLabel* lblCap;
    std::array<QPushButton*, 3> cmdCal{};
    QPushButton* cmdCancel;

    void done(int result) override;

private:
    void Form_Load();
    void Form_Unload();
    void setCaptions();
    void showCalNotSupported();
    void showPicture(int i, bool active);
    int32_t serial() const;
    bool unloaded_ = false;
};
