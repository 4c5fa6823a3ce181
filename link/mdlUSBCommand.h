// The instrument command protocol: one procedure per command word. Each sends one command text
// through km5534_lib, reads one reply line, judges it and returns one result code:
//   0 success; 1..5 instrument states; 10..90 the instrument's error number of an "ERR" reply;
//   100 unexpected reply; -9999 MON failed after its retries; -1001..-1013 library results.
// gUsbBusy is 1 for the duration of every exchange; gRecvText keeps the last reply of the
// procedures that return data.
// The commands the user gives on their own and whose outcome a window shows at once (RUN, HLT,
// MTR, RTM) are a run of one when no run is live (LinkRun): the answer stands only once a question
// after it shows the link in step, which costs one more exchange ("STA20"), also after a refusal or
// a time-out. Found out of step, the run shows its one box and the procedure gives 100. The other
// commands with a box are used inside the runs of their windows; the polls (STA, FLN, MON) and the
// silent maintenance commands (MET, ADJ, PWE) are not asked after.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kUnexpectedReply = 100;
constexpr int32_t kMonFailed = -9999;
constexpr int32_t kAdjNoValue = -9999;    // SendADJ: no value part
constexpr int32_t kNotConnected = -1001;  // library: device not present or bad index
constexpr int32_t kReadTimedOut = -1005;
constexpr int32_t kWriteFailed = -1007;
constexpr int32_t kBadArgument = -1009;
// An exchange that was not made: the user stopped the run it belonged to (LinkRun::requestStop).
constexpr int32_t kRunStopped = -1100;
constexpr int32_t kReplyBufferLength = 80;  // the reply buffer handed to Km5534ReadA
constexpr int32_t kPwePartImageSize = 131072;  // &H20000: a KM-5534 family program image

// The library device index of the first slot 1..8 whose SerialNo is serial; -1 when no slot holds
// the serial or the slot's instrument is disconnected, which the library refuses with -1001.
int32_t GetDeviceIndex(int32_t serial);

// "STA20" to a device index; any reply line is kept in gRecvText. No box.
int32_t SendSTA(int32_t devIndex);
// Commands with a parameter text, judged ("END" / "ERR-nn"); failures shown in the box.
int32_t SendRTM(int32_t serial, const std::string& clockText);
int32_t SendSET(int32_t serial, const std::string& settingsString);
int32_t SendUNT(int32_t serial, const std::string& unitList);
int32_t SendCEF(int32_t serial, const std::string& coeffList);
// "LST" & n (0 settings, 1 units, 2 coefficients): a reply line is kept in gRecvText, except an
// "ERR" line, which gives its error number; the box only when no reply line came.
int32_t SendLST(int32_t serial, int32_t n);
// "CHK" & n with a 60 s read time-out (7 s again on every way out); a reply not beginning with
// "ERR" is kept in gRecvText.
int32_t SendCHK(int32_t serial, int16_t n);
// "BAL" & channel; the instrument's error 20 counts as success, without a box.
int32_t SendBAL(int32_t serial, int16_t channel);
// "MON" & n, with one retry after 1 s for a link failure and one after 15 s for a reply that does
// not begin with "+" or "-"; counts the failures in the link-error counters. No box.
int32_t SendMON(int32_t serial, int16_t n);
int32_t SendRUN(int32_t serial);
int32_t SendHLT(int32_t serial);
int32_t SendMTR(int32_t serial);
// "FLN": a reply holding "," is kept in gRecvText, unless it is a status line (the status request's
// answer sent twice): outside a run the card counts are then asked for once more after the link is
// brought back in step. No box.
int32_t SendFLN(int32_t serial);
int32_t SendFMT(int32_t serial);
// "MET": a reply holding "01" sets gRecvText to "01". No box.
int32_t SendMET(int32_t serial);
// "DMC" & channel & "," & value (0 balance ON, 1 OFF).
int32_t SendDMC(int32_t serial, int16_t channel, int16_t value);
// "CAL" & n (0 off, 1 +1 V, 2 -1 V).
int32_t SendCAL(int32_t serial, int16_t n);
// "SLN" & the serial number in seven digits, to library device 1. The text must be 1 to 7 decimal
// digits (shorter ones are padded with leading zeros); anything else gives -1009 and nothing is
// sent. appendLog receives each log line (CR LF included) for the caller's log box.
int32_t WriteSerialNumber(const std::string& serialText, const std::function<void(const std::string&)>& appendLog);
// "ADJ" & channel & "," & item, then "," & value unless value is kAdjNoValue. No box.
int32_t SendADJ(int32_t serial, int16_t channel, int16_t item, int32_t value);
// Announces a program write of `part` to library device 1: "PWE0000002048," for an image of
// 131072 bytes, "PWE0000006144," for any other, followed by the part. No box.
int32_t SendPWE(int16_t part, int32_t imageSize);

// The adjustment console's exchange: `text` goes out as it stands and the first packet that comes
// back is copied raw into `reply`. As every exchange, it first brings a link left out of step
// back (ResyncLinkIfUnsure), so the packet read is this command's own answer and never a late one
// of an earlier exchange; a write or read that fails marks the link for the next exchange. Returns
// the bytes read (above 0), the failed write's or read's result, 100 for an empty transfer, or
// -1001 without writing when the link could not be brought back. No box.
int32_t ConsoleExchange(int32_t devIndex, std::string_view text, std::array<uint8_t, 64>& reply);

// The "USB Error" box with the text of the code.
void ShowUsbError(int32_t code);

// Drops what has already arrived from the instrument and was never read (a reply sent twice,
// bytes after a reply, a transfer of which only a part has come), without waiting. Returns the
// bytes dropped, a transfer with none counting as one: 0 only when nothing had come.
int64_t DrainLink(int32_t devIndex);

// Keeping exchanges apart however late a reply comes. The instrument answers in order, so once the
// answer to a known request has been read, everything before it is stale. An exchange that failed
// (nothing came in time, a reply that is no answer, a write that failed, a transfer cut short or
// given up) marks its instrument with MarkLinkUnsure; so do bytes found waiting when an exchange
// starts, which nobody asked for. The next exchange with a marked instrument (ResyncLinkIfUnsure,
// at the start of every command and transfer) first sends a request whose answer can only be its
// own and reads and drops everything until that answer comes:
//   - "STA20", answered by a status line carrying the instrument's serial number (after a serial
//     number write, the number written, or any serial number when the write's outcome is unknown);
//   - "LST1" when the failed command was the status request itself (its late status line would
//     pass for the answer), answered by the unit list: four items, three commas, which neither a
//     status line nor a refusal ("ERR-nn") has;
//   - for an instrument in (or, after a failed version-up question, maybe in) its version-up
//     mode, which answers only MET and PWE and refuses the rest with "ERR-22": "MET", answered by a
//     model code, or "LST1" when MET itself failed. There "ERR-22" may be the request's answer or
//     a stale one: after it the link counts as in step once the instrument has fallen silent.
// The recovery reads on while the instrument still sends and gives up once nothing has come for
// the read time-out that was in effect when the exchange failed (60 s after CHK). The instrument is
// then lost: its slot is marked disconnected (DevIndex -1), as a failed status poll does after an
// unplug, and this exchange and every later one with it give -1001 without writing. The marks
// belong to the instruments of the library's current enumeration and are forgotten when it is
// closed or enumerates anew.
enum class LinkMode { Normal, MaybeVersionUp };
void MarkLinkUnsure(int32_t devIndex, std::string_view failedCommand, LinkMode mode = LinkMode::Normal);
bool LinkUnsure(int32_t devIndex);
// 0 when the link is in step (after a recovery if one was due), else -1001 (or the failed write's
// result) and the instrument is lost.
int32_t ResyncLinkIfUnsure(int32_t devIndex);
// What the instrument's answers showed of its mode (version-up or not); recoveries of a version-up
// instrument do with what that mode answers.
void SetLinkVersionUp(int32_t devIndex, bool versionUp);
// Forgets every mark (tests).
void ForgetLinkMarks();
// How often the link of devIndex has been brought back in step (a failed exchange, bytes nobody
// asked for, a confirming question) since its instrument was enumerated: an answer taken while
// this changed may have been another exchange's.
uint64_t LinkRecoveries(int32_t devIndex);
// Asks the instrument one question whose answer no other exchange can have given, as a run's end
// does: true when that answer was the first thing that came, so that the answers taken before it
// were their own exchanges'. A link marked unsure, lost or in version-up mode is not asked (true).
bool AnswersConfirmed(int32_t devIndex);
// After a write answered by "END" outside the usual runs (the program write), whose "END" a late
// copy of an earlier "END" could pass for while the write's own answer (a refusal, or nothing) is
// still to come: asks "MET", whose answer (a model code, or the "ERR-22" of a KM-5534-family
// instrument in its version-up mode) no "END" can pass for, after dropping what is waiting. True
// when that answer was the first thing that came, so that the "END" taken before it was the
// write's own. A link marked unsure or lost is not asked (false); a question that gets no answer
// leaves the link marked for the next exchange (false). Costs one exchange.
bool WriteAnswerConfirmed(int32_t devIndex);
// Before the one command of a sequence after which the instrument must be given more (the program
// write's last part, after which it takes every byte as its image): true when the link is in step
// and nothing nobody asked for has come, so that the answers the sequence took were, as far as the
// link can tell, their own. Otherwise the sequence must stop before that command; the link is
// marked, and the next exchange brings it back in step first. Costs no exchange.
bool LinkQuietBeforeCommit(int32_t devIndex);

// A run: a loop of exchanges the user started (balance of several channels, the card reader's
// load, a settings send, the checks, an adjustment). An answer is only known to be its exchange's
// own once the link has been seen in step after it: bytes found waiting when a later exchange with
// the same instrument starts (a reply sent twice, an extra line around an answer) mean that one of
// the answers the run took before may have been another exchange's, so none of them is trusted.
// So is a refusal or a line that is no answer, unless the link is seen in step right after it
// (ConfirmRunFailure). Scopes nest; every live run learns of what happens to the instruments it
// used. The run's end is confirmed (confirmInStep) whether or not its caller asks for it: the
// destructor does what was left undone, the out-of-step box included.
class LinkRun {
public:
    LinkRun();
    ~LinkRun();
    LinkRun(const LinkRun&) = delete;
    LinkRun& operator=(const LinkRun&) = delete;

    // True once the link of an instrument this run had already exchanged with was found out of
    // step: the run ends (ShowLinkOutOfStep) instead of reporting answers that may not be its own.
    bool outOfStep() const { return outOfStep_; }
    // The end of a run, done once: every instrument whose answers the run took since its link was
    // last seen in step is asked one question whose answer no other exchange can have given (the
    // status request; the unit list right after a status request), read as the run's last
    // exchange. Anything that comes before that answer puts every answer of the run in doubt, and
    // so does a question that gets no answer. A link already marked unsure is left to the next
    // exchange, since the run has reported that failure itself; a stopped run asks nothing, and
    // neither is an instrument in its version-up mode (which refuses every question but MET with the
    // same "ERR-22" a stale refusal reads as). True when the run's answers stand.
    bool confirmInStep();
    // confirmInStep, and the run's one out-of-step box when its answers are in doubt (unless the
    // user stopped the run, or a box saying so was shown already). True when the answers stand:
    // only then may the run show them as the instrument's.
    bool finish();

    // The user asked the run to stop (its Cancel, clicked while the program waits for the
    // instrument). From then on no exchange with an instrument the run has used starts (kRunStopped,
    // nothing written), a recovery of its link ends after the read under way (the link stays marked
    // and is brought back in step by the next exchange after the run, not lost), and the failure of
    // the exchange that was in flight shows no box: it is the stop's, not an error to report. The
    // run ends at the next point it can, with no further row or channel tried.
    void requestStop() { stopRequested_ = true; }
    bool stopRequested() const { return stopRequested_; }

private:
    friend void NoteRunExchange(int32_t devIndex, bool strayFound, bool answerFollows);
    friend void NoteRunAsks(int32_t devIndex);
    friend void NoteLinkConfirmed(int32_t devIndex);
    friend void MarkRunsOutOfStep(int32_t devIndex);
    friend bool RunAsked(int32_t devIndex);
    friend bool RunStoppedWith(int32_t devIndex);
    friend bool AnyRunStopped();
    friend void ShowLinkOutOfStep();
    friend void NoteLinkOutOfStepShown();
    bool asks(int32_t devIndex) const;
    LinkRun* outer_;
    std::vector<int32_t> used_;
    std::vector<int32_t> asked_;        // every instrument an exchange of the run began with
    std::vector<int32_t> unconfirmed_;  // instruments whose answers the run took since last in step
    bool outOfStep_ = false;
    bool stopRequested_ = false;
    bool ended_ = false;     // confirmInStep has run
    bool boxShown_ = false;  // the out-of-step box has been shown while the run lived
};
// Called by the link as an exchange with devIndex begins (before a recovery it may need).
void NoteRunAsks(int32_t devIndex);
// True while a live run that has begun an exchange with the instrument behind devIndex has been
// asked to stop or has found a link it used out of step (outOfStep()): such a run sends nothing
// more (kRunStopped) and its failures show no box, since it ends with its own one message.
bool RunStoppedWith(int32_t devIndex);
// True while any live run has been asked to stop or found out of step.
bool AnyRunStopped();
// Called by the link at the start of every exchange with devIndex (strayFound: bytes nobody asked
// for were waiting; answerFollows: false for a recovery that no exchange of the run follows).
void NoteRunExchange(int32_t devIndex, bool strayFound, bool answerFollows = true);
// Called by the link when the link of devIndex has been seen in step: the answers taken before
// are confirmed.
void NoteLinkConfirmed(int32_t devIndex);
// True while a live run has begun an exchange with devIndex.
bool RunAsked(int32_t devIndex);
// Every live run that has asked devIndex is out of step.
void MarkRunsOutOfStep(int32_t devIndex);
// After an exchange with devIndex inside a run gave a refusal or a line that is no answer: the
// link is checked at once (as at a run's end), so that a failure that was another exchange's
// reply puts the run out of step (and its box stays quiet) instead of being reported as this
// exchange's. Outside a run, nothing.
void ConfirmRunFailure(int32_t devIndex);
// The one message of a run that found its instrument out of step.
void ShowLinkOutOfStep();
// A window has told the user in its own box that its run found the link out of step (naming what
// the run leaves undone): no live run shows the message above as well.
void NoteLinkOutOfStepShown();
// After an exchange of a run failed with `code`: true when the run has lost the instrument (its
// link could not be brought back in step, or it is gone). The box of the failed exchange is then
// the run's one message, and no further row or channel is tried. A link the failure left unsure is
// brought back in step here, so that the run learns now, not one more box later. A run the user
// stopped counts as having lost it: the failure was the stop's, and nothing more is asked.
bool InstrumentLostInRun(int32_t serial, int32_t code);

// While it lives, `waiting` is told when a recovery starts waiting for an instrument (true) and
// when it has ended (false), so that a window can say why it waits. Scopes nest; the innermost
// one is told.
class LinkRecoveryNotice {
public:
    explicit LinkRecoveryNotice(std::function<void(bool waiting)> waiting);
    ~LinkRecoveryNotice();
    LinkRecoveryNotice(const LinkRecoveryNotice&) = delete;
    LinkRecoveryNotice& operator=(const LinkRecoveryNotice&) = delete;

private:
    std::function<void(bool)> previous_;
};

// The line a window shows while a recovery waits for its instrument, in the edition's language.
std::string WaitingForInstrumentText();

// The four link-error labels of the main window, label 0..3: reconnects, failed MON writes,
// failed MON reads, bad MON replies.
std::array<std::string, 4> CommErrLabelTexts();
// The main window installs the routine that writes the labels; until then nothing is shown.
void SetCommErrDisplay(std::function<void(const std::array<std::string, 4>&)> display);
// Hands the current label texts to the installed display.
void ShowCommErrCounts();

namespace usbcmd_detail {
// The exchange under every procedure, for the procedures of this module that judge replies their
// own way (model detection, card transfers): writes `text`, reads one reply into `buffer` (the
// 80-character reply buffer: line, NUL, LF, blanks) and `line` (the characters before the CR).
// Returns 0 when a non-empty reply line came; otherwise the library's result for a failed write
// (-1007 for a write that returned anything but the framed size), the read's result, or 100 for
// an empty line; the instrument is marked unsure after any of these (MarkLinkUnsure). A link that
// could not be brought back in step first gives -1001 without writing. The caller sets gUsbBusy.
int32_t Exchange(int32_t devIndex, std::string_view text, std::string& buffer, std::string& line);
// The judgement of a reply line: "END" anywhere -> 0; "ERR" first -> the two-digit number at
// characters 5-6 (100 when they are not two digits or are "00"); else 100.
int32_t JudgeReply(std::string_view line);
// The number of an "ERR" reply (characters 5-6), or 100.
int32_t ErrNumber(std::string_view line);

// Sets gUsbBusy to 1 and puts back the value it found when it ends, so a command run while
// another one waits (SendMON serves events during its retries) does not clear the flag early.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int16_t previous_;
};
}  // namespace usbcmd_detail
