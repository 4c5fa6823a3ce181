// The maintenance decisions without a display: check-reply layouts and the card grade, the
// calibration switch-off at close, program images and the program write against a scripted
// library, and the adjustment tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "maintenance/mdlMaintenance.h"

using kmlink::testing::FakeCall;
using kmlink::testing::FakeKm5534Lib;

TEST(OpenCheckReply, ChannelsFollowTheFirstFourCharacters) {
    struct Case {
        const char* name;
        std::string reply;
        std::array<SensorState, 4> expected;
    };
    using S = SensorState;
    const Case cases[] = {
        {"one open", "0100", {S::Connected, S::Open, S::Connected, S::Connected}},
        {"junk and padding", std::string("1x") + '\0' + "\n", {S::Open, S::Blank, S::Blank, S::Blank}},
        {"reply too short", "0", {S::Connected, S::Blank, S::Blank, S::Blank}},
        {"empty", "", {S::Blank, S::Blank, S::Blank, S::Blank}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseOpenCheck(c.reply), c.expected);
    }
}

TEST(CardCheckReply, FieldsShowAsMillisecondsWithThreeDecimals) {
    const std::string reply = "012345,000600,107000,999999";
    EXPECT_EQ(CardFieldText(reply, 1), "12.345");
    EXPECT_EQ(CardFieldText(reply, 2), "0.600");
    EXPECT_EQ(CardFieldText(reply, 3), "107.000");
    EXPECT_EQ(CardFieldText(reply, 4), "999.999");
    // A field that is no number stays visible as the instrument sent it.
    EXPECT_EQ(CardFieldText("01x345,000600", 1), "01x.345");
    EXPECT_FALSE(GradeCardTexts({"01x.345", "0.600", "0.600", "0.600"}).has_value());
    // A reply cut short after nine characters, as the reply buffer holds it: NUL, LF, blanks.
    const std::string cut = std::string("000600,08") + '\0' + "\n" + std::string(69, ' ');
    EXPECT_EQ(CardFieldText(cut, 2), "08.  ");
    EXPECT_EQ(CardFieldText(std::string("0\x7F\x01\xB1") + "00,", 1), "0.ｱ00");
}

TEST(CardGrade, LimitsAreInclusiveAtTheShownValues) {
    struct Case {
        const char* name;
        std::array<std::string, 4> shown;
        const char* grade;
    };
    const Case cases[] = {
        {"all at the A limits", {"0.600", "82.000", "0.900", "82.000"}, "A"},
        {"sequential average just above A", {"0.601", "82.000", "0.900", "82.000"}, "B"},
        {"random maximum just above A", {"0.600", "82.000", "0.900", "82.001"}, "B"},
        {"sequential average at the B limit", {"5.100", "107.000", "5.100", "107.000"}, "B"},
        {"sequential average just above B", {"5.101", "1.000", "1.000", "1.000"}, "C"},
        {"random maximum above B", {"0.100", "1.000", "1.000", "107.001"}, "C"},
        {"random average at the A limit", {"0.100", "1.000", "0.900", "1.000"}, "A"},
        {"random average just above A", {"0.100", "1.000", "0.901", "1.000"}, "B"},
        {"random average at the B limit", {"0.100", "1.000", "5.100", "1.000"}, "B"},
        {"random average just above B", {"0.100", "1.000", "5.101", "1.000"}, "C"},
        {"sequential maximum at the A limit", {"0.100", "82.000", "0.100", "1.000"}, "A"},
        {"sequential maximum just above A", {"0.100", "82.001", "0.100", "1.000"}, "B"},
        {"sequential maximum at the B limit", {"0.100", "107.000", "0.100", "1.000"}, "B"},
        {"sequential maximum just above B", {"0.100", "107.001", "0.100", "1.000"}, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GradeCardTexts(c.shown).value_or("?"), c.grade);
    }
}

TEST(CardGrade, FailuresGradeCExceptBusyAndCardErrors) {
    for (int32_t r : {10, 50, 53, 60}) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(CardFailureGradesC(r));
    }
    for (int32_t r : {-1005, -1001, 11, 20, 49, 61, 100}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(CardFailureGradesC(r));
    }
}

TEST(CalibrationAtClose, SwitchesOffOnlyWhatThisWindowSwitchedOnAndOnlyWhenTheInstrumentAnswers) {
    struct Case {
        const char* name;
        int16_t on;
        int32_t met;
        int16_t type;
        bool off;
    };
    const Case cases[] = {
        {"nothing switched", 0, 0, 1, false},
        {"KM-5534a answers 01", -1, 0, 1, true},
        {"KM-5534a other reply", -1, 100, 1, false},
        {"KM-5568a answers its own code", -1, 100, 3, true},
        {"KM-5568a answers ERR", -1, 22, 3, true},
        {"KM-5568a link lost", -1, -1005, 3, false},
        {"KM-5534a link lost", -1, -1001, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwitchCalibrationOffAtClose(c.on, c.met, c.type), c.off);
    }
}

// ---------------------------------------------------------------- program images

class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("km-prg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Make(const std::string& name, size_t size) {
        const auto path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(ProgramFiles, OnlyAnImageOfTheExactSizeAndExtensionPasses) {
    struct Case {
        const char* name;
        std::string file;
        size_t size;
        int32_t imageSize;
        ProgramFileCheck expected;
    };
    const Case cases[] = {
        {"KM-5534 image", "a.prg", 131072, kImageSize5534, ProgramFileCheck::Ok},
        {"upper-case extension", "b.PRG", 393216, kImageSize5568, ProgramFileCheck::Ok},
        {"mixed-case extension", "c.Prg", 131072, kImageSize5534, ProgramFileCheck::NotProgramFile},
        {"one byte short", "d.prg", 131071, kImageSize5534, ProgramFileCheck::NotProgramFile},
        {"KM-5568 image for a KM-5534", "e.prg", 393216, kImageSize5534, ProgramFileCheck::NotProgramFile},
        {"other extension", "f.bin", 131072, kImageSize5534, ProgramFileCheck::NotProgramFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t error = -1;
        EXPECT_EQ(CheckProgramFile(Make(c.file, c.size), c.imageSize, error), c.expected);
    }
    int32_t error = 0;
    EXPECT_EQ(CheckProgramFile((dir_ / "missing.prg").string(), kImageSize5534, error), ProgramFileCheck::FileError);
    EXPECT_EQ(error, kErrFileNotFound);
}

TEST_F(ProgramFiles, ReadingTakesTheWholeImageAndRefusesAFileThatChangedSize) {
    std::vector<uint8_t> image;
    const std::string path = Make("a.prg", 131072);
    ASSERT_EQ(ReadProgramFile(path, kImageSize5534, image), 0);
    ASSERT_EQ(image.size(), 131072u);
    EXPECT_EQ(image[131071], static_cast<uint8_t>(131071 * 7));
    // Grown or shrunk after its length was checked: nothing of it is taken.
    std::vector<uint8_t> untouched{1, 2, 3};
    EXPECT_NE(ReadProgramFile(Make("big.prg", 131073), kImageSize5534, untouched), 0);
    EXPECT_NE(ReadProgramFile(Make("small.prg", 100), kImageSize5534, untouched), 0);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadProgramFile((dir_ / "none.prg").string(), kImageSize5534, untouched), kErrFileNotFound);
}

TEST(ProgramWrite, OutcomesAndTheReadTimeOutAroundTheFinalReply) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // "" a time-out
        size_t imageBytes;
        ProgramWriteResult expected;
        size_t pweSent;
        bool finalRead;
        bool asked = false;  // the final "END" is followed by the question that confirms it
        std::string behind;  // a line that comes after the final reply, before the question's answer
        bool questionAnswered = true;
    };
    const Case cases[] = {
        {"second part refused", {"END", "ERR-20"}, kImageSize5534, ProgramWriteResult::CommandError, 2, false},
        {"image shorter than announced", {}, 100, ProgramWriteResult::SendError, 0, false},
        {"no final reply", {"END", "END", "END", ""}, kImageSize5534, ProgramWriteResult::NoReply, 3, true},
        {"final reply not END first", {"END", "END", "END", "XEND"}, kImageSize5534,
         ProgramWriteResult::UpdateError, 3, true},
        // The model question after the final "END" is answered by the model code.
        {"success", {"END", "END", "END", "END"}, kImageSize5534, ProgramWriteResult::Success, 3, true, true},
        // The "END" taken was a copy: the image's own refusal is found before the question's answer.
        {"refusal in the way of the question", {"END", "END", "END", "END"}, kImageSize5534,
         ProgramWriteResult::UpdateError, 3, true, true, "ERR-20"},
        {"question unanswered", {"END", "END", "END", "END"}, kImageSize5534, ProgramWriteResult::UpdateError, 3,
         true, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKm5534Lib fake;
        for (const auto& r : c.replies) {
            if (r.empty())
                fake.replyTimeout();
            else
                fake.replyLine(r);
        }
        fake.answerResync = c.questionAnswered;
        std::vector<uint8_t> image(c.imageBytes, 0x5A);
        int32_t timeoutAtRead = 0;
        const ProgramWriteResult r =
            RunProgramWrite(image, kImageSize5534, 40, [&] {
                timeoutAtRead = fake.readTimeoutSeconds;
                if (!c.behind.empty()) fake.readBlock(c.behind + "\r\n" + std::string(62 - c.behind.size(), ' '));
            });
        EXPECT_EQ(r, c.expected);
        auto texts = fake.writtenTexts();
        ASSERT_EQ(texts.size(), c.pweSent + (c.asked ? 1 : 0));
        if (c.asked) {
            EXPECT_EQ(texts.back(), "MET");
            texts.pop_back();
        }
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "PWE0000002048," + std::to_string(i + 1));
        for (const auto& call : fake.calls) {
            if (call.kind == FakeCall::Kind::WriteA || call.kind == FakeCall::Kind::ReadA) {
                EXPECT_EQ(call.device, 1);
            }
        }
        if (c.finalRead) {
            EXPECT_EQ(timeoutAtRead, 40);
            EXPECT_EQ(fake.readTimeoutSeconds, 7);
            ASSERT_EQ(fake.callsOf(FakeCall::Kind::WriteB).size(), 1u);
            EXPECT_EQ(fake.callsOf(FakeCall::Kind::WriteB)[0].length, kImageSize5534);
        } else {
            // Nothing of an image that failed its checks leaves the PC, and the time-out stays.
            EXPECT_TRUE(fake.callsOf(FakeCall::Kind::WriteB).empty());
            EXPECT_EQ(fake.readTimeoutSeconds, 7);
        }
    }
}

// After the third part the instrument takes every byte as its image, so the write decides before
// that part whether the answers so far were their own: bytes nobody asked for, found before the
// second or the third part, stop it with part 3 never sent (the instrument still answers commands),
// and the link is brought back in step by the next exchange. Bytes left from before the write
// are not its answers: the write goes on.
TEST(ProgramWrite, AnAnswerInDoubtStopsTheWriteBeforeThePartThatAwaitsTheImage) {
    struct Case {
        const char* name;
        const char* strayAfter;  // the part whose answer is followed by a stray "END" ("" before part 1)
        ProgramWriteResult expected;
        std::vector<std::string> sent;  // the recovery's question "STA20" included
        bool imageSent;
    };
    const Case cases[] = {
        {"stray line after part 2's answer",
         "PWE0000002048,2",
         ProgramWriteResult::CommandError,
         {"PWE0000002048,1", "PWE0000002048,2"},
         false},
        {"stray line after part 1's answer",
         "PWE0000002048,1",
         ProgramWriteResult::CommandError,
         {"PWE0000002048,1", "STA20", "PWE0000002048,2"},
         false},
        {"stray line waiting before the write",
         "",
         ProgramWriteResult::Success,
         {"STA20", "PWE0000002048,1", "PWE0000002048,2", "PWE0000002048,3", "MET"},
         true},
    };
    const std::string stray = "END\r\n" + std::string(59, ' ');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeKm5534Lib fake;
        if (std::string(c.strayAfter).empty()) fake.readBlock(stray);
        // Each part is answered "END", the third one's answer followed by the image's.
        fake.onWrite = [&](const FakeCall& call) {
            if (!call.data.starts_with("PWE")) return;
            fake.replyLine("END");
            if (call.data.ends_with(",3")) fake.replyLine("END");
            if (call.data == c.strayAfter) fake.readBlock(stray);
        };
        std::vector<uint8_t> image(kImageSize5534, 0x5A);
        EXPECT_EQ(RunProgramWrite(image, kImageSize5534, 40, nullptr), c.expected);
        EXPECT_EQ(fake.writtenTexts(), c.sent);
        EXPECT_EQ(fake.callsOf(FakeCall::Kind::WriteB).size(), c.imageSent ? 1u : 0u);
        EXPECT_EQ(fake.readTimeoutSeconds, 7);
        // Whatever was found in the way is dealt with before the next command goes out.
        fake.onWrite = nullptr;
        fake.replyLine("ERR-20");
        EXPECT_EQ(SendPWE(1, kImageSize5534), 20);
        EXPECT_EQ(fake.writtenTexts().back(), "PWE0000002048,1");
    }
}

// An instrument that answers the image only after the wait leaves the link out of step: its answer
// is not taken by the next command, which first brings the link back by what a version-up
// instrument answers.
TEST(ProgramWrite, AnAnswerAfterTheWaitIsNotLeftOnTheLink) {
    FakeKm5534Lib fake;
    for (int i = 0; i < 3; ++i) fake.replyLine("END");
    fake.replyTimeout();
    std::vector<uint8_t> image(kImageSize5534, 0x5A);
    // The answer arrives while the read waits in vain.
    const auto lateAnswer = [&] { fake.readBlock(std::string("END\r\n") + std::string(59, ' ')); };
    EXPECT_EQ(RunProgramWrite(image, kImageSize5534, 40, lateAnswer), ProgramWriteResult::NoReply);
    EXPECT_TRUE(LinkUnsure(1));
    EXPECT_EQ(fake.readTimeoutSeconds, 7);
    fake.replyLine("ERR-20");
    EXPECT_EQ(SendPWE(1, kImageSize5534), 20);
    EXPECT_EQ(fake.writtenTexts().back(), "PWE0000002048,1");
    EXPECT_EQ(fake.writtenTexts()[fake.writtenTexts().size() - 2], "MET");
}

TEST(ProgramWrite, TheKm5568FamilyAnnouncesItsLongerImage) {
    FakeKm5534Lib fake;
    for (int i = 0; i < 4; ++i) fake.replyLine("END");
    std::vector<uint8_t> image(kImageSize5568, 1);
    EXPECT_EQ(RunProgramWrite(image, ImageSizeForFamily(2), 40, nullptr), ProgramWriteResult::Success);
    EXPECT_EQ(fake.writtenTexts(),
              (std::vector<std::string>{"PWE0000006144,1", "PWE0000006144,2", "PWE0000006144,3", "MET"}));
    EXPECT_EQ(fake.callsOf(FakeCall::Kind::WriteB).at(0).length, kImageSize5568);
    EXPECT_EQ(ImageSizeForFamily(0), kImageSize5534);
}

// ---------------------------------------------------------------- adjustment

TEST(RangeSettings, FixedTextsForTheTwoAnalogModels) {
    InitTables();
    struct Case {
        int model, range;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, "403030303PSPSPSPSCUUUU+010N000N000N000200U000128K"},
        {1, 5, "410101010PSPSPSPSCUUUU+010N000N000N000200U000128K"},
        {1, 6, "420202020PSPSPSPSCUUUU+010N000N000N000200U000128K"},
        {3, 5, "40606060607070707CUUUU+010N000N000N000200U000128K2222"},
        {3, 2, "40303030307070707CUUUU+010N000N000N000200U000128K2222"},
        {3, 14, "41313131307070707CUUUU+010N000N000N000200U000128K2222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.range));
        EXPECT_EQ(RangeSetParam(c.model, c.range), c.text);
    }
    EXPECT_EQ(RangeSetParam(1, 0).size(), 49u);
    EXPECT_EQ(RangeSetParam(3, 23).size(), 53u);
}

TEST(ZeroButtons, ItemStepAndRange) {
    struct Case {
        int index;
        bool zero;
        int item, step, range;
    };
    const Case cases[] = {
        {6, true, 6, +1, 2},    {49, true, 6, -1, 2},   {50, true, 9, -1, 3},   {53, true, 18, -1, 6},
        {54, true, 30, -1, 14}, {58, true, 42, -1, 18}, {42, true, 42, +1, 18}, {15, true, 15, +1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(IsZeroButton(c.index), c.zero);
        const ZeroStep zs = ZeroItemAndStep(c.index);
        EXPECT_EQ(zs.item, c.item);
        EXPECT_EQ(zs.step, c.step);
        EXPECT_EQ(RangeOfItem(zs.item).value_or(-1), c.range);
    }
    for (int fs : {7, 8, 10, 44}) EXPECT_FALSE(IsZeroButton(fs)) << fs;
    EXPECT_FALSE(IsZeroButton(48));
    EXPECT_FALSE(RangeOfItem(21).has_value());
}

TEST(SerialInput, SevenDigitsOrRefused) {
    struct Case {
        const char* typed;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"123", "0000123"},     {"0010001", "0010001"},  {" 42 ", "0000042"},     {"1", "0000001"},
        {"9999998", "9999998"}, {"00000001", "0000001"},
        // 0 and 9999999 are the program's "no instrument": never written into one.
        {"9999999", std::nullopt}, {"0", std::nullopt},    {"0000000", std::nullopt},
        // Digits alone: no sign, point, exponent, inner blank or full-width digit.
        {"12.6", std::nullopt},  {"1e3", std::nullopt},   {"+5", std::nullopt},     {"1 2", std::nullopt},
        {"１２３", std::nullopt},  {"0x10", std::nullopt},
        {"abc", std::nullopt},   {"", std::nullopt},      {"-5", std::nullopt},     {"10000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SerialTextFromInput(c.typed), c.text);
    }
}

// A pasted line break or tab is shown by the box as a blank but would go out inside the command:
// the console names it, as it names a character the code page cannot hold, whichever comes first.
TEST(ConsoleLine, NamesTheFirstCharacterThatCannotGoOutAsShown) {
    struct Case {
        const char* name;
        std::string typed;
        std::string refused;  // empty: sendable
    };
    const Case cases[] = {
        {"plain command", "STA200", ""},
        {"Japanese and half-width katakana", "測定ｱ", ""},
        {"empty line", "", ""},
        {"pasted line break", "STA200\nADJ1,10", "LF"},
        {"carriage return and line feed", "STA200\r\nADJ1", "CR"},
        {"tab", "ADJ1,\t10", "HT"},
        {"escape", "\x1B[2J", "ESC"},
        {"NUL first", std::string("A\0B", 3), "NUL"},
        {"delete", "STA\x7F", "DEL"},
        {"second control range", "STA\xC2\x85", "U+0085"},
        {"euro sign", "STA\xE2\x82\xAC", "\xE2\x82\xAC"},
        // Shown as itself between the refusal's brackets, each of these would be a blank, nothing
        // or a line break: named by its code point as the second control range is.
        {"no-break space", "STA\xC2\xA0", "U+00A0"},
        {"soft hyphen", "A\xC2\xAD" "B", "U+00AD"},
        {"line separator", "STA200\xE2\x80\xA8" "ADJ1", "U+2028"},
        {"paragraph separator", "STA\xE2\x80\xA9", "U+2029"},
        {"en quad", "A\xE2\x80\x80", "U+2000"},
        {"thin space", "A\xE2\x80\x89", "U+2009"},
        {"zero-width space", "ST\xE2\x80\x8B" "A", "U+200B"},
        {"zero-width joiner", "A\xE2\x80\x8D", "U+200D"},
        {"right-to-left mark", "A\xE2\x80\x8F", "U+200F"},
        {"narrow no-break space", "A\xE2\x80\xAF", "U+202F"},
        {"word joiner", "A\xE2\x81\xA0", "U+2060"},
        {"medium mathematical space", "A\xE2\x81\x9F", "U+205F"},
        {"byte order mark", "\xEF\xBB\xBFSTA200", "U+FEFF"},
        {"variation selector", "A\xEF\xB8\x8F", "U+FE0F"},
        {"ogham space mark", "A\xE1\x9A\x80", "U+1680"},
        {"tag character, beyond the first plane", "A\xF3\xA0\x80\x81", "U+E0001"},
        // Characters of their own that are drawn as an empty cell.
        {"braille blank", "STA\xE2\xA0\x80", "U+2800"},
        {"Hangul choseong filler", "A\xE1\x85\x9F", "U+115F"},
        {"Hangul jungseong filler", "A\xE1\x85\xA0", "U+1160"},
        {"Hangul filler", "A\xE3\x85\xA4", "U+3164"},
        {"half-width Hangul filler", "A\xEF\xBE\xA0", "U+FFA0"},
        {"Mongolian vowel separator", "A\xE1\xA0\x8E", "U+180E"},
        {"musical null notehead", "A\xF0\x9D\x85\x99", "U+1D159"},
        {"a braille pattern with dots is shown as itself", "A\xE2\xA0\x81", "\xE2\xA0\x81"},
        {"invisible character before a line break", "A\xE2\x80\x8B\n", "U+200B"},
        {"second control range after a no-break space", "\xC2\xA0\xC2\x85", "U+00A0"},
        // Visible characters the code page lacks stay themselves; its own wide blank is sent.
        {"ideographic space is sent", "STA\xE3\x80\x80", ""},
        {"emoji", "A\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"euro sign before a line break", "\xE2\x82\xAC\n", "\xE2\x82\xAC"},
        {"line break before a euro sign", "A\n\xE2\x82\xAC", "LF"},
    };
    // The window's fonts draw every one of them.
    const ShowsAlone drawn = [](char32_t) { return true; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleUnsendableCharacter(c.typed, drawn), c.refused);
    }
}

// A refused character the window says would not show as itself between the brackets (a combining
// mark would sit on the bracket before it, a format character show as nothing, one the fonts lack
// as an empty box) is named by its code point; the rest stay themselves.
TEST(ConsoleLine, NamesACharacterThatDoesNotShowAloneByItsCodePoint) {
    const ShowsAlone shows = [](char32_t cp) { return cp != 0x0301 && cp != 0x0600 && cp != 0x13430; };
    const struct {
        const char* name;
        std::string typed;
        std::string refused;
    } cases[] = {
        {"combining acute accent after a letter", "STAe\xCC\x81", "U+0301"},
        {"combining acute accent first", "\xCC\x81" "A", "U+0301"},
        {"Arabic number sign", "A\xD8\x80" "1", "U+0600"},
        {"Egyptian hieroglyph joiner, beyond the first plane", "A\xF0\x93\x90\xB0", "U+13430"},
        {"euro sign the fonts draw", "A\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"an unsendable character before a line break", "\xCC\x81\n", "U+0301"},
        {"a line break before one", "A\n\xCC\x81", "LF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleUnsendableCharacter(c.typed, shows), c.refused);
    }
    // Without the window's answer, nothing is shown as itself.
    EXPECT_EQ(ConsoleUnsendableCharacter("A\xE2\x82\xAC", {}), "U+20AC");
}

TEST(ReplyDump, FourRowsOfSixteenWithATrailingComma) {
    std::array<uint8_t, 64> bytes{};
    bytes.fill(' ');
    const std::string line = "END\r\n";
    std::copy(line.begin(), line.end(), bytes.begin());
    bytes[16] = 0xB1;  // a half-width katakana of the code page
    const std::string hex = ReplyDumpHex(bytes);
    EXPECT_EQ(hex.substr(0, 21), "45,4E,44,0D,0A,20,20,");
    EXPECT_EQ(std::count(hex.begin(), hex.end(), ','), 64);
    EXPECT_EQ(hex.substr(hex.size() - 5), "20,\r\n");
    EXPECT_EQ(ReplyDumpText(bytes), "END..           \r\nｱ               \r\n" + std::string(16, ' ') + "\r\n" +
                                        std::string(16, ' ') + "\r\n");
}
