// The cut dialog: the viewed channels with check boxes and the section between the cursors. Its
// result goes to gWaveCutInfo; leaving it other than by its Cut button sets Cancelled.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class frmWaveDataCut : public QDialog {
public:
    explicit frmWaveDataCut(QWidget* parent = nullptr);

    // The number of channels and their names as a comma list.
    void setInitSet(int32_t lngNumSer, const std::string& strSer);
    // The section of channel lngCnt (0-based).
    void setFstLstTime(int32_t lngCnt, const std::string& strF, const std::string& strL);

    void lvwChName_ItemCheck();
    void cmdWaveCut_Click();
    void cmdCancel_Click();

    QLabel* lblCaption;
    QTreeWidget* lvwChName;
    QLabel* lblSection;
    QLabel* lblFstTime;
    QLabel* Label2;
    QLabel* lblLstTime;
    QLabel* Label1;
    QPushButton* cmdWaveCut;
    QPushButton* cmdCancel;

protected:
    void done(int result) override;

private:
    // When a section time is wider than its box beside the other, each time box takes a line of
    // its own across the dialog, which grows by that line.
    void fitTimeBoxes();

    std::vector<std::string> fstTimes_, lstTimes_;
    bool okPressed_ = false;
    bool filling_ = false;
};
