// The measurement-settings window: the settings of one instrument, or of the scratch record when no
// instrument is chosen, edited within the limits of the channel mode, sent to the instrument with
// Set, saved to and opened from setting files. Modeless: the monitors keep running while it is open.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "core/mdlGlobal.h"
#include "settings/mdlSettingForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSetting : public QDialog {
public:
    // Loads the window for gSelSerial (Form_Load).
    explicit frmSetting(QWidget* parent = nullptr);
    ~frmSetting() override;

    // The window while it is loaded, else null.
    static frmSetting* Instance();

    // The message of a validation code.
    void MeasureSetErrorView(int32_t ErrNum);

    // ---- handlers, public so that tests drive them as the user would ----
    void cmdSet_Click();
    void cmdSave_Click();
    void cmdLoad_Click();
    void cmdCancel_Click();
    void cmbChannelMode_Click();
    void cmbDatasize_Click();
    void cmbSampling_Click();
    void cmbPreArea_Click();
    void cmbCarrSet_Click(int Index);
    void cmbTrigger_Click();
    void cmbTrgSlopeSet_Click(int Index);
    void txtCoeff_GotFocus(int Index);
    void txtCoeff_KeyPress(int Index, int& KeyAscii);
    void txtCoeff_LostFocus(int Index);
    void txtTriggerLevel_GotFocus(int Index);
    void txtTriggerLevel_KeyPress(int Index, int& KeyAscii);
    void txtTriggerLevel_LostFocus(int Index);

    // The choices the controls show.
    SettingChoices choices() const;
    int32_t meterType() const { return formMeterType; }
    const MeterInfo& edited() const { return editRecord; }

    // ---- controls ----
    QGroupBox* fraInformation;
    QLabel* lblMeterCap;
    QLabel* lblMeter;
    QLabel* lblSerNumCap;
    QLabel* lblSerNum;
    QLabel* lblSerNumDmy;  // hidden: the serial as a plain number
    QGroupBox* fraChannelSet;
    QComboBox* cmbChannelMode;
    std::array<QComboBox*, 5> cmbRangeSet{};
    std::array<QComboBox*, 5> cmbCarrSet{};
    std::array<QComboBox*, 5> cmbFilterSet{};
    std::array<QComboBox*, 5> cmbBalSet{};
    std::array<QLabel*, 6> lblAmp{};
    std::array<QLabel*, 5> lblAmpCh{};
    QGroupBox* fraTriggerSet;
    QComboBox* cmbTrigger;
    std::array<QComboBox*, 5> cmbTrgSlopeSet{};
    std::array<QLineEdit*, 5> txtTriggerLevel{};
    std::array<QLabel*, 4> lblTrg{};
    std::array<QLabel*, 5> lblSlpCh{};
    QGroupBox* fraMeasureSet;
    QComboBox* cmbSampling;
    QComboBox* cmbDatasize;
    QComboBox* cmbPreArea;
    QLabel* Label8;
    std::array<QLabel*, 9> lblCapY{};
    QLabel* lblDataSize;
    QLabel* lblPreArea;
    QGroupBox* fraUnitCoeff;
    std::array<QComboBox*, 5> cmbUnit{};
    std::array<QLineEdit*, 5> txtCoeff{};
    QLabel* lblUnitCap;
    QLabel* lblCoeffCap;
    std::array<QLabel*, 5> lblCoeffCh{};
    QPushButton* cmdSet;
    QPushButton* cmdSave;
    QPushButton* cmdLoad;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void setCaptions();
    void Form_Load();
    void Form_Unload();
    void buildChannelLists();
    void setExcitationList(int channel, bool withOff);
    void setRangeList(int channel, int excitation);
    void setSamplingList(int chMode, int dataSize, int sampling);
    void setDataSizeList(int chMode, int sampling, int dataSize);
    void setPreAreaList(int chMode, int dataSize, int preArea);
    void recordToForm(int slot, bool takeModel);
    void enableChannels(int chMode);
    void enableTriggerControls();
    void showRecTime();
    void showPreTime();
    void formToRecord();
    // Reads the choices and validates them: false, with the refusal shown, when they fail.
    bool readAndCheckChoices();
    void channelListChosen();
    void checkTriggerCaution();
    void checkCoeff(int Index);
    void checkLevel(int Index);
    void refocusAfterMessage(QLineEdit* box);
    int getChModeIndex() const;
    int getSamplingIndex() const;
    int getDataSizeIndex() const;
    int getPreAreaIndex() const;
    bool isFamily5534() const;
    int32_t dummySerial() const;

    MeterInfo editRecord{};
    MeterInfo shownRecord{};  // the record the window last showed, for naming a value it could not show
    int32_t formMeterType = -1;
    int16_t lockEvents = 0;
    int16_t savedRangeIndex = 0;
    std::string prevCoeffText;
    float prevLevel = 0.0f;
    std::string setString, unitString, coeffString;
    bool checking_ = false;  // a typed-value check is showing its message
    bool unloaded_ = false;
};

// The main window's Settings command: loads the window for `serial` (gSelSerial holds it), writes
// the two serial labels and shows it modeless. When it is already open for that serial it is only
// brought forward; for another instrument it is loaded anew, so that what it shows and where Set
// sends always belong to one instrument.
void ShowMeasureSet(int32_t serial);
