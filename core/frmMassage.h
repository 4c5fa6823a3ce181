// The modeless notice shown while a waveform is printed. The printing sets its caption and texts,
// shows it and unloads it.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;

class frmMassage : public QDialog {
public:
    explicit frmMassage(QWidget* parent = nullptr);

    QFrame* picMassage;
    QLabel* Image1;
    QLabel* Image2;
    QLabel* lblmassage1;
    QLabel* lblMassage2;
    QLabel* lblDmmy;

private:
    void Form_Load();
};
