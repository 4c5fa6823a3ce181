// The viewer's commands: save as data and header files, CSV export, cut into a new viewer, channel
// display settings and printing. Each runs inside its button's click handler; an unexpected
// failure is reported in a box and the viewer goes on.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>

#include "core/NumberText.h"
#include "datafiles/mdlCsvWrite.h"
#include "datafiles/mdlHedDataWork.h"
#include "core/frmMassage.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataSet.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"
#include "viewer/mdlWaveCut.h"
#include "viewer/mdlWaveExport.h"
#include "viewer/mdlWavePrint.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

template <typename F>
void Guarded(F&& command) {
    try {
        command();
    } catch (const std::exception&) {
        platform::MsgBox(GetText(618), GetText(183), platform::MsgIcon::Exclamation);
    }
}

void ShowProgressStep(int32_t step) {
    if (!frmWaveProgress::IsLoaded()) return;  // another command has unloaded the shared window
    frmWaveProgress::Get().pbrProg->setValue(step);
    platform::pump().doEvents();
}

// The progress window's line of text: a path and what is being done with it, shown at once.
void ShowProgressText(const std::string& path, const std::string& doing) {
    if (!frmWaveProgress::IsLoaded()) return;
    frmWaveProgress::Get().lblCap->setPathText(Q(path), Q(doing));
    platform::pump().doEvents();
}

void ShowProgressFile(const std::string& path) { ShowProgressText(path, GetText(181)); }

void OpenProgress(int32_t mode) {
    frmWaveProgress& progress = frmWaveProgress::Get();
    progress.setViewMode(mode, 0);
    progress.show();
    platform::pump().doEvents();
}

// The printed page on a QPainter over the shared printer, in device pixels of the printable area.
class PainterSurface : public PrintSurface {
public:
    PainterSurface(QPainter& painter, double width, double height) : p_(painter), w_(width), h_(height) {}
    double scaleWidth() const override { return w_; }
    double scaleHeight() const override { return h_; }
    void setFont(const std::string& name, double pointSize) override {
        QFont f(Q(name));
        f.setPointSizeF(pointSize);
        p_.setFont(f);
    }
    double textWidth(const std::string& text) override {
        return QFontMetricsF(p_.font(), p_.device()).horizontalAdvance(Q(text));
    }
    double textHeight(const std::string&) override { return QFontMetricsF(p_.font(), p_.device()).height(); }
    void text(double x, double y, const std::string& text) override {
        p_.setPen(Qt::black);
        p_.drawText(QPointF(x, y + QFontMetricsF(p_.font(), p_.device()).ascent()), Q(text));
    }
    void setPen(int width, int style) override {
        width_ = width;
        style_ = style;
    }
    void line(double x1, double y1, double x2, double y2, uint32_t bgr) override {
        p_.setPen(pen(bgr));
        p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void box(double x1, double y1, double x2, double y2, uint32_t bgr) override {
        p_.setPen(pen(bgr));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    }

private:
    QPen pen(uint32_t bgr) const {
        QPen pen(platform::qt::ToQColor(bgr), width_, style_ == 2 ? Qt::DotLine : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        return pen;
    }
    QPainter& p_;
    double w_, h_;
    int width_ = 1, style_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- save as data and header files

void frmWaveDataView::cmdSave_Click() {
    Guarded([this] {
        // A close requested while the save runs waits for its end (the progress pumps events).
        platform::RunGuard busy(this, platform::CloseDuringRun::Defer);
        // Only a pair the program can open again is written: a view of more than 64 channels has
        // no header a reader takes.
        if (!SavedHeaderReadsBack(viewHeader_)) {
            platform::MsgBox(SavedHeaderRefusalText(viewHeader_), GetText(183), platform::MsgIcon::Exclamation);
            return;
        }
        std::string title;
        const std::string path = ShowFileDialog(1, 4, "dat", GetDialogText(11), GetDialogText(12), title);
        if (path.empty()) return;
        // The question names the file that will be replaced, in whatever letter case it exists: the
        // data file, or the header beside it when only that one is there. A header's name is
        // refused by the save below without a question first.
        // A file that takes either name during the save is asked about the same way.
        const auto ask = [](const std::string& p) { return ConfirmOverwrite(p) != 0; };
        SaveRun run;
        if (!IsHeaderFileName(path) && !ConfirmPairSave(SavedPairPaths(path, &run), ask, run)) return;
        OpenProgress(3);
        ShowProgressFile(path);
        ViewSaveCallbacks callbacks;
        callbacks.progressed = ShowProgressStep;
        callbacks.confirmOverwrite = ask;
        const WaveViewFileInfo info = fileInfo_;
        const HedInfo header = viewHeader_;
        const ViewWriteOutcome outcome = SaveViewAsData(info, header, path, callbacks, &run);
        frmWaveProgress::Unload();
        // A save that did not complete must not pass for one: the old files are left as they were.
        if (outcome.headerRefused) {
            platform::MsgBox(SavedHeaderRefusalText(header), GetText(183), platform::MsgIcon::Exclamation);
        } else if (outcome.fileError != 0) {
            platform::MsgBox(FileFailureText(outcome.failedPath, outcome.fileError), GetText(183),
                             platform::MsgIcon::Exclamation);
        }
    });
}

// ---------------------------------------------------------------- CSV export

void frmWaveDataView::cmdCSVSave_Click() {
    Guarded([this] {
        platform::RunGuard busy(this, platform::CloseDuringRun::Defer);
        {
            frmWaveDataCSV dialog(this);
            dialog.initSet(viewStart_, viewEnd_);
            dialog.exec();
        }
        platform::pump().doEvents();
        if (gWaveCsvInfo.Cancelled) return;
        const ViewCsvRequest request{gWaveCsvInfo.CsvPath, gWaveCsvInfo.Division != kFalse,
                                     gWaveCsvInfo.DivisionCount, gWaveCsvInfo.UseCoeff != kFalse};
        OpenProgress(2);
        ViewCsvCallbacks callbacks;
        callbacks.confirmOverwrite = [](const std::string& p) { return ConfirmOverwrite(p) != 0; };
        callbacks.fileStarted = ShowProgressFile;
        callbacks.progressed = ShowProgressStep;
        callbacks.readingFolder = [](const std::string& folder) {
            ShowProgressText(folder, GetText(kTextReadingFolder));
            // The read holds the program for a moment: the window says so on screen before.
            platform::pump().showWindowsNow();
        };
        const WaveViewFileInfo info = fileInfo_;
        const HedInfo header = viewHeader_;
        const ViewWriteOutcome outcome = ExportViewCsv(info, header, request, callbacks);
        frmWaveProgress::Unload();
        if (outcome.fileError != 0) {
            platform::MsgBox(FileFailureText(outcome.failedPath, outcome.fileError), GetText(183),
                             platform::MsgIcon::Exclamation);
        }
    });
}

// ---------------------------------------------------------------- cut

void frmWaveDataView::cmdCurCut_Click() {
    Guarded([this] {
        // This viewer stays while the new one draws from its settings.
        platform::RunGuard busy(this, platform::CloseDuringRun::Defer);
        {
            frmWaveDataCut dialog(this);
            dialog.setInitSet(n_, viewHeader_.Series);
            for (int32_t j = 0; j < n_; ++j) {
                const auto [t1, t2] = OrderedSection(S(lblCurTime1[static_cast<size_t>(j)]->text()),
                                                     S(lblCurTime2[static_cast<size_t>(j)]->text()));
                dialog.setFstLstTime(j, t1, t2);
            }
            dialog.exec();
        }
        if (gWaveCutInfo.Cancelled) return;
        std::vector<WaveSetPara> settings;
        for (size_t i = 0; i < static_cast<size_t>(n_); ++i) {
            settings.push_back(WaveSetPara{chFullScale[i], chOffSet[i], static_cast<int32_t>(chBackColor[i]),
                                           static_cast<int32_t>(chForeColor[i]), static_cast<int32_t>(chBaseColor[i]),
                                           static_cast<int32_t>(chGridColor[i]), kFalse});
        }
        const auto cut = BuildCutSelection(fileInfo_, gWaveCutInfo, settings);
        if (!cut) return;
        gWaveViewFileInfo = cut->info;
        mdiMain* main = mdiMain::Instance();
        if (!main) return;
        const int32_t slot = main->viewFrmWaveView();
        if (slot < 0) return;  // no free viewer slot: the user has been told
        QPointer<frmWaveDataView> viewer = dynamic_cast<frmWaveDataView*>(gWaveViewForms[static_cast<size_t>(slot)]);
        if (!viewer) return;
        // The new viewer reads the headers again; one that no longer reads (rewritten meanwhile)
        // is told, and the empty viewer goes.
        if (!viewer->setWaveFileInfo()) {
            viewer->closeForUnusableHeader();
            return;
        }
        viewer->initWaveViewWork();
        for (size_t i = 0; i < cut->settings.size(); ++i) {
            gWaveSetPara = cut->settings[i];
            viewer->setWaveParaData(static_cast<int16_t>(i));
        }
        // The carried-over full scales stay as they are while the new viewer draws.
        viewer->waveViewWork(false);
    });
}

// ---------------------------------------------------------------- display settings

void frmWaveDataView::setWaveParaData(int16_t Index) {
    const auto k = static_cast<size_t>(Index);
    if (Index < 0 || k >= chFullScale.size()) return;
    chFullScale[k] = gWaveSetPara.FullScale;
    chOffSet[k] = gWaveSetPara.OffSet;
    chBackColor[k] = static_cast<uint32_t>(gWaveSetPara.BackColor);
    chForeColor[k] = static_cast<uint32_t>(gWaveSetPara.ForeColor);
    chBaseColor[k] = static_cast<uint32_t>(gWaveSetPara.BaseColor);
    chGridColor[k] = static_cast<uint32_t>(gWaveSetPara.GridColor);
    // A full scale of 0 has no pixel factor: the channel then takes its scale from its first
    // drawn column, as a new viewer does.
    chPixelFactor[k] = gWaveSetPara.FullScale != 0
                           ? static_cast<float>((geo_.stripHeight - 2) / 2.0 / gWaveSetPara.FullScale)
                           : 32767.0f;
    // The strip's colours live in the grid picture: repaint it before the drawing copies it.
    drawStripGrid(Index);
    const int32_t top = geo_.StripTop(Index);
    picWaveSub.copyFrom(picWaveGrid, 0, top, geo_.graphWidth, geo_.stripHeight, 0, top);
    setStripAsGrid(Index, true);
}

void frmWaveDataView::cmdSet_Click(int32_t Index) {
    Guarded([this, Index] {
        const auto k = static_cast<size_t>(Index);
        if (Index < 0 || k >= chFullScale.size()) return;
        {
            frmWaveDataSet dialog(nullptr);
            dialog.setInitSet(chFullScale[k], chOffSet[k], static_cast<int32_t>(chBackColor[k]),
                              static_cast<int32_t>(chForeColor[k]), static_cast<int32_t>(chBaseColor[k]),
                              static_cast<int32_t>(chGridColor[k]));
            for (QLabel* unit : dialog.lblUnit) unit->setText(lblUnit[k]->text());
            dialog.exec();
        }
        if (gWaveSetPara.Cancelled) return;
        if (gWaveSetPara.FullScale != 0) chFullScale[k] = gWaveSetPara.FullScale;
        chOffSet[k] = gWaveSetPara.OffSet;
        chBackColor[k] = static_cast<uint32_t>(gWaveSetPara.BackColor);
        chForeColor[k] = static_cast<uint32_t>(gWaveSetPara.ForeColor);
        chBaseColor[k] = static_cast<uint32_t>(gWaveSetPara.BaseColor);
        chGridColor[k] = static_cast<uint32_t>(gWaveSetPara.GridColor);
        const auto n = static_cast<size_t>(n_);
        if (printFullScale.size() != n) printFullScale.assign(n, 0.0f);
        if (printOffSet.size() != n) printOffSet.assign(n, 0.0f);
        if (printForeColor.size() != n) printForeColor.assign(n, 0xFF);
        printFullScale[k] = gWaveSetPara.FullScale;
        printOffSet[k] = gWaveSetPara.OffSet;
        printForeColor[k] = static_cast<uint32_t>(gWaveSetPara.ForeColor);

        // The channel is redrawn at once: new factor, cursors and scale labels follow it.
        if (chFullScale[k] != 0) chPixelFactor[k] = PixelFactorFor(geo_.stripHeight, chFullScale[k]);
        if (cursorOn) {
            CursorMove(Index, 0, static_cast<float>(linCursor1[k]->X1()));
            CursorMove(Index, 1, static_cast<float>(linCursor2[k]->X1()));
        }
        lblGND[k]->setText(Q(GeneralText(chOffSet[k])));
        lblFS_P[k]->setText(Q(GeneralText(chOffSet[k] + chFullScale[k])));
        lblFS_M[k]->setText(Q(GeneralText(chOffSet[k] - chFullScale[k])));
        redrawChannel(Index);
        platform::pump().doEvents();
    });
}

// ---------------------------------------------------------------- printing

namespace {

// The one document the copies of a print command share when the printer writes a file: a file
// holds one document, so each copy is a page of it rather than a new file written over the last.
struct FileDocument {
    QPainter painter;
    bool begun = false;
};
FileDocument* gFileDocument = nullptr;

}  // namespace

void frmWaveDataView::cmdPrinter_Click() {
    Guarded([this] {
        platform::RunGuard busy(this, platform::CloseDuringRun::Defer);
        // Printing reads the data files again: one shortened since it was viewed is named, and
        // nothing is printed half.
        if (!ViewDataFilesReadable(fileInfo_)) return;
        int16_t copies = 1;
        if (!ShowPrinterDialog(copies)) return;
        FileDocument file;
        const bool toFile = platform::qt::SharedPrinter().outputFormat() == QPrinter::PdfFormat;
        if (toFile) gFileDocument = &file;
        struct EndFile {
            bool toFile;
            FileDocument& file;
            ~EndFile() {
                if (!toFile) return;
                gFileDocument = nullptr;
                if (file.begun) file.painter.end();
            }
        } endFile{toFile, file};
        for (int16_t c = 0; c < copies; ++c) printWaveForm();
    });
}

bool frmWaveDataView::printWaveForm() {
    QPrinter& printer = platform::qt::SharedPrinter();
    // Each copy is a print job of its own, printed once: the count the printer dialog left on the
    // printer would otherwise make every job print all the copies again.
    if (!gFileDocument || !gFileDocument->begun) printer.setCopyCount(1);
    const bool pageOk = printer.setPageSize(QPageSize(QPageSize::A4)) &&
                        printer.setPageOrientation(QPageLayout::Landscape);

    frmMassage notice(this);
    notice.setWindowTitle(Q(GetText(650)));
    notice.lblmassage1->setText(Q(GetText(651)));
    notice.lblMassage2->setText(windowTitle());
    notice.Image1->hide();
    notice.Image2->show();
    notice.picMassage->show();
    notice.show();
    platform::pump().doEvents();
    // The print blocks the program: the notice is on screen with its texts before it starts.
    platform::pump().showWindowsNow();

    if (!pageOk) {
        notice.close();
        platform::MsgBox(GetText(662), GetText(660), platform::MsgIcon::Exclamation);
        return false;
    }
    QPainter own;
    QPainter& painter = gFileDocument ? gFileDocument->painter : own;
    bool started;
    if (gFileDocument && gFileDocument->begun) {
        started = printer.newPage();
    } else {
        started = painter.begin(&printer);
        if (gFileDocument) gFileDocument->begun = started;
    }
    if (!started) {
        notice.close();
        platform::MsgBox(GetText(661), GetText(660), platform::MsgIcon::Exclamation);
        return false;
    }
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    PainterSurface surface(painter, area.width(), area.height());
    try {
        const auto n = static_cast<size_t>(n_);
        const int32_t samples = ParseInt32(viewHeader_.NumSamps).value_or(printEnd - printStart + 1);
        const PrintGeometry g = PrintFormViewFormatSet(area.width(), area.height(), n_, samples, geo_.graphWidth);
        // Measurement labels never filled print as a blank field; the screen keeps the blank.
        for (size_t i = 0; i < n; ++i) {
            for (QLabel* l : {lblMaxDat[i], lblMinDat[i], lblMaxCnt[i], lblMinCnt[i]}) {
                if (l->text().isEmpty()) l->setText(QStringLiteral(" "));
            }
        }
        PrintPageTexts t;
        auto texts = [n](const std::vector<QLabel*>& labels) {
            std::vector<std::string> out;
            for (size_t i = 0; i < n; ++i) out.push_back(S(labels[i]->text()));
            return out;
        };
        t.fsP = texts(lblFS_P);
        t.gnd = texts(lblGND);
        t.fsM = texts(lblFS_M);
        t.unit = texts(lblUnit);
        for (size_t k = 0; k < 5; ++k) t.time[k] = S(lblTime[k]->text());
        t.chCap = texts(lblCHCap);
        t.ave = texts(lblAve);
        t.curData1 = texts(lblCurData1);
        t.curTime1 = texts(lblCurTime1);
        t.curData2 = texts(lblCurData2);
        t.curTime2 = texts(lblCurTime2);
        t.maxDat = texts(lblMaxDat);
        t.maxCnt = texts(lblMaxCnt);
        t.minDat = texts(lblMinDat);
        t.minCnt = texts(lblMinCnt);
        t.title = S(windowTitle());
        t.fontName = GetText(193);
        PrintGrid(surface, g);
        PrintAxisLabels(surface, g, t);
        PrintChText(surface, g, t);
        PrintTitle(surface, g, t);
        surface.setPen(2, 0);
        if (printForeColor.size() != n) printForeColor.assign(n, 0xFF);
        std::vector<float> slopes;
        for (int32_t i = 0; i < n_; ++i) slopes.push_back(ChannelSlope(viewHeader_, i));
        PrintColumnPainter columns(surface, g, slopes, chFullScale, chOffSet, printForeColor, printEnd - printStart + 1);
        std::vector<WaveColumnData> printColumns;
        readWaveDataForPrinter(g.printWidth, printColumns, [&](int32_t ch, int32_t col) {
            const WaveColumnData& c = printColumns[static_cast<size_t>(ch)];
            columns.printWaveColumn(ch, col, c.MaxDat[static_cast<size_t>(col)], c.MinDat[static_cast<size_t>(col)]);
        });
    } catch (const std::exception&) {
        // The copy ends here; what was drawn is still sent.
    }
    notice.close();
    if (!gFileDocument) painter.end();  // the copy is sent; a file's document ends after its last copy
    return true;
}
