/*
 * Tests TLanguage, which fills its text fields from a Language.ini file through the static Texts
 * table and falls back to built-in defaults. Each test writes the file into a temporary folder in
 * a chosen encoding, builds a TLanguage from it and compares fields. The defaults often come from
 * a second TLanguage built from a missing file. Fields are reached either through the getters in
 * small tables or by walking Texts, whose entries each name a section, a key and the field they
 * fill. The last test also drives the global LanguageTexts through u_Language_Init and
 * u_Language_Fini.
 */
#include "common/u_Language.h"

#include "common/u_common.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TempDir.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <iconv.h>

using platform::TextEncoding;
using testsupport::TempDir;

namespace {

// The bytes a Korean Windows machine would store for text.
QByteArray ToCp949(const QString& text) {
  QByteArray in = text.toUtf8();
  // A Hangul syllable takes three UTF-8 bytes but two CP949 bytes, and ASCII takes one byte in
  // each. Twice the input size plus slack therefore always fits.
  QByteArray out(in.size() * 2 + 16, '\0');
  iconv_t cd = iconv_open("CP949", "UTF-8");
  // Failure returns an empty array, which the CP949 size assertion would catch.
  if (cd == reinterpret_cast<iconv_t>(-1)) return QByteArray();
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
  // iconv advances src and dst and counts down the bytes left in each. It returns -1 on a
  // character it cannot convert.
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return QByteArray();
  // dstLeft is the unused tail. For three Hangul syllables, 9 UTF-8 bytes become 6 CP949 bytes.
  out.resize(out.size() - qsizetype(dstLeft));
  return out;
}

class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override { u_common_Init(); }
  void TearDown() override { u_common_Fini(); }

  // A Language.ini with the given UTF-8 text, stored in the given encoding.
  QString Write(const QString& text, TextEncoding enc = TextEncoding::Utf8) {
    // CP949 goes through the iconv helper above and every other encoding through
    // platform::EncodeText. The name is always Language.ini, so each call replaces the file
    // written before.
    FDir.Write("Language.ini", enc == TextEncoding::Cp949 ? ToCp949(text) : platform::EncodeText(text, enc));
    return FDir.File("Language.ini");
  }

  TempDir FDir;
};

using Getter = std::function<QString(const TLanguage&)>;

// One quoted default: a label for failure messages, the way to read the field, and the expected
// UTF-8 text.
struct Quoted {
  const char* name;
  Getter get;
  const char* text;
};

// Every default the texts' description quotes, typed in independently of the table.
const Quoted QuotedDefaults[] = {
    {"Language", [](const TLanguage& l) { return l.Language(); }, "Korean"},
    {"FileSaveFormatStr", [](const TLanguage& l) { return l.FileSaveFormatStr(); }, "yyyy년mm월dd일hh시nn분ss초"},
    {"RecordStart", [](const TLanguage& l) { return l.UserMessage().RecordStart; }, "녹화를 시작합니다."},
    {"RecordStop", [](const TLanguage& l) { return l.UserMessage().RecordStop; }, "녹화를 중지합니다."},
    {"Saved", [](const TLanguage& l) { return l.UserMessage().Saved; }, "저장되었습니다."},
    {"NotSupportRes", [](const TLanguage& l) { return l.UserMessage().NotSupportRes; },
     "해당 카메라는 지원되지 않는 해상도입니다."},
    {"ChangingToRecordResolution", [](const TLanguage& l) { return l.u_VideoUI().ChangingToRecordResolution; },
     "설정된 녹화 해상도로 변경합니다."},
    {"ChangingToVideoResolution", [](const TLanguage& l) { return l.u_VideoUI().ChangingToVideoResolution; },
     "기본 해상도로 화면을 복구중입니다."},
    {"SaveAs", [](const TLanguage& l) { return l.u_VideoUI().SaveAs; }, "파일로 녹화 동영상이 저장되었습니다."},
    {"MsgCaptionSaveAS", [](const TLanguage& l) { return l.u_VideoUI().MsgCaptionSaveAS; }, "녹화"},
    {"ButtonNaviHide", [](const TLanguage& l) { return l.u_MainUI().ButtonNaviHide; }, "감추기"},
    {"ButtonNaviShow", [](const TLanguage& l) { return l.u_MainUI().ButtonNaviShow; }, "보이기"},
    {"MsgCapture", [](const TLanguage& l) { return l.u_MainUI().MsgCapture; }, "로 파일이 저장 되었습니다."},
    {"MsgCaptionCapture", [](const TLanguage& l) { return l.u_MainUI().MsgCaptionCapture; }, "캡쳐"},
    {"MsgAutoCapture", [](const TLanguage& l) { return l.u_MainUI().MsgAutoCapture; },
     "회 연속 촬영이 완료되었습니다."},
    {"MsgCaptionAutoCapture", [](const TLanguage& l) { return l.u_MainUI().MsgCaptionAutoCapture; }, "연속 촬영"},
    {"MsgNoneImageEditor", [](const TLanguage& l) { return l.u_MainUI().MsgNoneImageEditor; },
     "어떠한 이미지 에디터 실행기도 설치되지 않았습니다."},
    {"MsgCaptionNoneImageEditor", [](const TLanguage& l) { return l.u_MainUI().MsgCaptionNoneImageEditor; },
     "이미지 편집"},
    {"MsgNoneTTSEnglish", [](const TLanguage& l) { return l.u_MainUI().MsgNoneTTSEnglish; },
     "OrvixTTSEnglish 프로그램이 설치되지 않았습니다."},
    {"MsgCaptionNoneTTSEnglish", [](const TLanguage& l) { return l.u_MainUI().MsgCaptionNoneTTSEnglish; },
     "실행오류"},
    {"MsgChangingToBoardMode", [](const TLanguage& l) { return l.u_MainUI().MsgChangingToBoardMode; },
     "교안모드로 전환합니다."},
    {"MsgRestoringToVideoMode", [](const TLanguage& l) { return l.u_MainUI().MsgRestoringToVideoMode; },
     "비디오 화면 복구 중입니다.."},
    {"SelDirButtonText", [](const TLanguage& l) { return l.u_SettingUI().SelDirButtonText; }, "새폴더"},
    {"SelDirInputTitle", [](const TLanguage& l) { return l.u_SettingUI().SelDirInputTitle; }, "폴더 만들기"},
    {"SelDirQueryText", [](const TLanguage& l) { return l.u_SettingUI().SelDirQueryText; },
     "만들 폴더명을 입력해주세요"},
    {"MsgInvalidCameraSet", [](const TLanguage& l) { return l.u_SettingUI().MsgInvalidCameraSet; },
     "카메라 설정이 미완료 되었습니다. 이대로 적용하시겠습니까?"},
    {"MsgCaptionInvalidCameraSet", [](const TLanguage& l) { return l.u_SettingUI().MsgCaptionInvalidCameraSet; },
     "확인"},
    {"MsgFileExists", [](const TLanguage& l) { return l.u_EBookUI().MsgFileExists; },
     "같은 파일의 이름이 존재합니다. 덮어씌우기를 진행하시겠습니까?"},
    {"MsgCaptionFileExists", [](const TLanguage& l) { return l.u_EBookUI().MsgCaptionFileExists; }, "저장확인"},
    {"MsgNoneEBookPath", [](const TLanguage& l) { return l.u_EBookUI().MsgNoneEBookPath; },
     "OrvixZoomEbook.exe 실행파일의 경로를 찾을 수 없습니다."},
    {"MsgCaptionNoneEBookPath", [](const TLanguage& l) { return l.u_EBookUI().MsgCaptionNoneEBookPath; },
     "실행오류"},
    {"MsgNoneFolder", [](const TLanguage& l) { return l.u_EBookUI().MsgNoneFolder; }, "폴더가 존재하지 않습니다."},
    {"MsgCaptionNoneFolder", [](const TLanguage& l) { return l.u_EBookUI().MsgCaptionNoneFolder; }, "오류"},
    {"MsgSelectFolder", [](const TLanguage& l) { return l.u_EBookUI().MsgSelectFolder; },
     "저장위치 폴더를 선택합니다."},
    {"MsgDialogEbook", [](const TLanguage& l) { return l.u_EBookUI().MsgDialogEbook; },
     "이북 만들기의 형태를 선택하세요."},
    {"MsgLimit", [](const TLanguage& l) { return l.u_EBookUI().MsgLimit; },
     "처리 가능한 %s 페이지 수를 넘어섰습니다. PDF를 만들경우 %s 페이지 이하로 제한됩니다."},
    {"MsgWaitForConvert", [](const TLanguage& l) { return l.u_EBookUI().MsgWaitForConvert; },
     "PDF 파일로의 변환 작업을 진행하고 있습니다. 잠시만 기다려 주십시요."},
    {"MsgDeniedSameFolder", [](const TLanguage& l) { return l.u_EBookUI().MsgDeniedSameFolder; },
     "저장 위치로 이미지 파일이 저장된 폴더는 선택할 수 없습니다."},
    {"MsgCaptionDeniedSampleFolder", [](const TLanguage& l) { return l.u_EBookUI().MsgCaptionDeniedSampleFolder; },
     "저장오류"},
    {"MsgSuccess", [](const TLanguage& l) { return l.u_OrvixViewTTS().MsgSuccess; },
     "녹음이 성공적으로 저장되었습니다."},
    {"MsgCaptionSuccess", [](const TLanguage& l) { return l.u_OrvixViewTTS().MsgCaptionSuccess; }, "녹음완료"},
    {"MsgFailed", [](const TLanguage& l) { return l.u_OrvixViewTTS().MsgFailed; }, "녹음중 오류가 발생하였습니다."},
    {"MsgCaptionFailed", [](const TLanguage& l) { return l.u_OrvixViewTTS().MsgCaptionFailed; }, "녹음오류"},
    {"txtLabelDeskew", [](const TLanguage& l) { return l.u_OCRConfig().txtLabelDeskew; },
     "원본의 기울기는 %5.1f도 입니다"},
    {"SpeechIndex0", [](const TLanguage& l) { return l.u_OrvixViewTTS().SpeechIndex[0]; }, "한국어 남"},
    {"SpeechIndex1", [](const TLanguage& l) { return l.u_OrvixViewTTS().SpeechIndex[1]; }, "한국어 여"},
    {"SpeechIndex2", [](const TLanguage& l) { return l.u_OrvixViewTTS().SpeechIndex[2]; }, "영어 여"},
};

// A missing file leaves every field at its default. Capture_Open stays empty while every field
// that Texts reaches is non-empty, so Texts does not fill Capture_Open.
TEST_F(LanguageTest, WithoutTheFileEveryQuotedDefaultComesBack) {
  TLanguage lang(FDir.File("Language.ini"));
  for (const Quoted& q : QuotedDefaults) EXPECT_EQ(q.get(lang), QString::fromUtf8(q.text)) << q.name;
  EXPECT_EQ(lang.u_OrvixViewTTS().SpeechCount, 3);
  EXPECT_TRUE(lang.Hint_View().Capture_Open.isEmpty());
  // The unquoted defaults are texts too: none is left empty.
  for (const TLanguageText& t : TLanguage::Texts())
    EXPECT_FALSE(t.Field(const_cast<TLanguage&>(lang)).isEmpty()) << t.Section << "/" << t.Key;
  EXPECT_EQ(lang.Hint_Menu().EXIT, "닫기");
}

// Each entry's field address is taken from one object, and counting distinct addresses shows that
// no two of the 296 entries share a field. Sections are collected in first-seen order, so the
// expected list also fixes the order of sections in the table.
TEST_F(LanguageTest, TheTableFillsEveryFieldOnceFromSeventeenSections) {
  const auto& texts = TLanguage::Texts();
  EXPECT_EQ(texts.size(), 296u);
  TLanguage lang(FDir.File("none.ini"));
  QSet<const QString*> fields;
  QStringList sections;
  for (const TLanguageText& t : texts) {
    fields.insert(&t.Field(lang));
    if (!sections.contains(t.Section)) sections << t.Section;
  }
  EXPECT_EQ(fields.size(), 296);
  EXPECT_EQ(sections, QStringList({"COMMON", "HINT_MENU", "HINT_VIEW", "HINT_BOARD", "HINT_SUBMENU", "CAPTION_POPUP",
                                   "CAPTION_TTS", "CAPTION_MESSAGE", "SETTING", "AUTO", "SETTING_FORM", "VIDEO_FORM",
                                   "MAIN_FORM", "EBOOK_UI", "TTSATTR_UI", "ORVIXVIEWTTS", "OCRCONFIG_UI"}));
}

// The same text, with CRLF line ends, is written in four encodings, and each must give the same
// values. Keys absent from the file, such as SpeechIndex0 and Minimize, keep their defaults.
TEST_F(LanguageTest, ReadsTheFileInEachEncoding) {
  const QString text = QStringLiteral(
      "[COMMON]\r\nLanguage=English\r\nFileSaveFormatStr=yyyy-mm-dd_hhnnss\r\n"
      "[HINT_MENU]\r\nCLOSE=끝내기\r\n"
      "[EBOOK_UI]\r\nMsgNoneFolder=폴더를 찾을 수 없음\r\n"
      "[ORVIXVIEWTTS]\r\nSpeechIndex1=여성 목소리\r\n");
  const struct {
    const char* name;
    TextEncoding enc;
  } cases[] = {{"UTF-16LE", TextEncoding::Utf16LE},
               {"UTF-8 with BOM", TextEncoding::Utf8Bom},
               {"UTF-8", TextEncoding::Utf8},
               {"CP949", TextEncoding::Cp949}};
  for (const auto& c : cases) {
    TLanguage lang(Write(text, c.enc));
    EXPECT_EQ(lang.Language(), "English") << c.name;
    EXPECT_EQ(lang.FileSaveFormatStr(), "yyyy-mm-dd_hhnnss") << c.name;
    EXPECT_EQ(lang.Hint_Menu().EXIT, "끝내기") << c.name;
    EXPECT_EQ(lang.u_EBookUI().MsgNoneFolder, "폴더를 찾을 수 없음") << c.name;
    EXPECT_EQ(lang.u_OrvixViewTTS().SpeechIndex[1], "여성 목소리") << c.name;
    EXPECT_EQ(lang.u_OrvixViewTTS().SpeechIndex[0], "한국어 남") << c.name;
    EXPECT_EQ(lang.Hint_Menu().Minimize, TLanguage(FDir.File("none.ini")).Hint_Menu().Minimize) << c.name;
  }
  // The CP949 file really is no UTF-8, so the fallback was exercised.
  const QByteArray cp949 = ToCp949(QStringLiteral("끝내기"));
  ASSERT_EQ(cp949.size(), 6);
  EXPECT_NE(QString::fromUtf8(cp949), QStringLiteral("끝내기"));
}

// Every table field is compared with a default object and exactly one change is counted, so the
// CLOSE key fills EXIT and nothing else.
TEST_F(LanguageTest, OneKeyChangesOneTextOnly) {
  TLanguage defaults(FDir.File("none.ini"));
  TLanguage lang(Write("[HINT_MENU]\nCLOSE=그만\n"));
  EXPECT_EQ(lang.Hint_Menu().EXIT, "그만");
  int changed = 0;
  for (const TLanguageText& t : TLanguage::Texts())
    if (t.Field(lang) != t.Field(defaults)) ++changed;
  EXPECT_EQ(changed, 1);
}

// Key names often differ from field names: for example, CAPTURE_AUTO fills Capture_AUto, and
// OCR_ESCAPE in HINT_VIEW fills a Hint_OCR field. Each file must change exactly one field, or none
// when the key sits in a section that does not hold it.
TEST_F(LanguageTest, KeysFillTheirNamedFieldsInTheirOwnSection) {
  TLanguage defaults(FDir.File("none.ini"));
  const struct {
    const char* file;
    Getter get;
  } cases[] = {
      {"[HINT_MENU]\nSTEP_FOCUS=v\n", [](const TLanguage& l) { return l.Hint_Menu().FocusStep; }},
      {"[HINT_MENU]\nREC_MODE=v\n", [](const TLanguage& l) { return l.Hint_Menu().RecordMode; }},
      {"[HINT_VIEW]\nRECORD_PLAY=v\n", [](const TLanguage& l) { return l.Hint_View().Record_play; }},
      {"[HINT_VIEW]\nCAPTURE_AUTO=v\n", [](const TLanguage& l) { return l.Hint_View().Capture_AUto; }},
      {"[HINT_VIEW]\nCOMPARE_ZOOMIN=v\n", [](const TLanguage& l) { return l.Hint_View().Compare_Zoomin; }},
      {"[HINT_VIEW]\nOCR_ESCAPE=v\n", [](const TLanguage& l) { return l.Hint_OCR().OCR_ESCAPE; }},
      {"[HINT_BOARD]\nBOARD_SHAPE=v\n", [](const TLanguage& l) { return l.Hint_Board().Shape; }},
      {"[HINT_SUBMENU]\nSUBBTN_TTS=v\n", [](const TLanguage& l) { return l.Hint_SubAreaTTS().BtnTTS; }},
      {"[HINT_SUBMENU]\nSUBBTN_RECORD=v\n", [](const TLanguage& l) { return l.Hint_SubMovie().BtnRecord; }},
      {"[CAPTION_POPUP]\nERASER_NORMAL=v\n", [](const TLanguage& l) { return l.Caption_Popup().Eraser; }},
      {"[CAPTION_POPUP]\nTHICKNESS_6=v\n", [](const TLanguage& l) { return l.Caption_Popup().Thickness6; }},
      {"[CAPTION_TTS]\nJAPEN=v\n", [](const TLanguage& l) { return l.Caption_TTS().RdoJapen; }},
      {"[CAPTION_TTS]\nVOLUMN=v\n", [](const TLanguage& l) { return l.Caption_TTS().GBVolumn; }},
      {"[CAPTION_TTS]\nLANGUAGE=v\n", [](const TLanguage& l) { return l.Caption_TTS().GBlanguage; }},
      {"[CAPTION_MESSAGE]\nMSG_NOTSUPPORT=v\n", [](const TLanguage& l) { return l.UserMessage().NotSupportRes; }},
      {"[SETTING]\nLBL_NOTUSEPENTOOL=v\n", [](const TLanguage& l) { return l.Setting().chkUserPenTool; }},
      {"[SETTING]\nLBL_AUTODELINPUTTEMP=v\n", [](const TLanguage& l) { return l.Setting().chkAutoDelSaveTemp; }},
      {"[SETTING]\nBTN_SERVICE=v\n", [](const TLanguage& l) { return l.Setting().btnSupport; }},
      {"[AUTO]\nLBL_SAVECOUNT=v\n", [](const TLanguage& l) { return l.Auto().lblSaveCOunt; }},
      {"[AUTO]\nCAPTION=v\n", [](const TLanguage& l) { return l.Auto().Caption; }},
      {"[SETTING_FORM]\nSelDirQueryText=v\n", [](const TLanguage& l) { return l.u_SettingUI().SelDirQueryText; }},
      {"[VIDEO_FORM]\nMsgCaptionSaveAS=v\n", [](const TLanguage& l) { return l.u_VideoUI().MsgCaptionSaveAS; }},
      {"[MAIN_FORM]\nAutoCapWindow=v\n", [](const TLanguage& l) { return l.u_MainUI().AutoCapWindow; }},
      {"[EBOOK_UI]\nMsgCaptionDeniedSampleFolder=v\n",
       [](const TLanguage& l) { return l.u_EBookUI().MsgCaptionDeniedSampleFolder; }},
      {"[TTSATTR_UI]\nPitchCaption=v\n", [](const TLanguage& l) { return l.u_TTSAttr().PitchCaption; }},
      {"[ORVIXVIEWTTS]\nHintQuit=v\n", [](const TLanguage& l) { return l.u_OrvixViewTTS().HintQuit; }},
      {"[OCRCONFIG_UI]\ntxtLabelDialte=v\n", [](const TLanguage& l) { return l.u_OCRConfig().txtLabelDialte; }},
      // The same key in another section fills nothing.
      {"[HINT_MENU]\nOCR_ESCAPE=v\n", nullptr},
      {"[AUTO]\nJAPEN=v\n", nullptr},
      {"[SETTING]\nTitle=v\n", nullptr},
  };
  for (const auto& c : cases) {
    TLanguage lang(Write(QString::fromUtf8(c.file)));
    // A null getter marks a file that must change no field, so only the count is checked.
    if (c.get) {
      EXPECT_EQ(c.get(lang), "v") << c.file;
    }
    int changed = 0;
    for (const TLanguageText& t : TLanguage::Texts())
      if (t.Field(lang) != t.Field(defaults)) ++changed;
    EXPECT_EQ(changed, c.get ? 1 : 0) << c.file;
  }
}

// One SUBBTN_EXIT value reaches BtnExit in all five sub-menu structs, and SUBBTN_SAVE reaches
// BtnSave in the three checked.
TEST_F(LanguageTest, OneSubButtonKeyFillsEveryToolBar) {
  TLanguage lang(Write("[HINT_SUBMENU]\nSUBBTN_EXIT=나가기\nSUBBTN_SAVE=보관\n"));
  for (const QString& v : {lang.Hint_SubCompare().BtnExit, lang.Hint_SubMovie().BtnExit, lang.Hint_SubAreaAF().BtnExit,
                           lang.Hint_SubAreaEBook().BtnExit, lang.Hint_SubAreaTTS().BtnExit})
    EXPECT_EQ(v, "나가기");
  EXPECT_EQ(lang.Hint_SubAreaAF().BtnSave, "보관");
  EXPECT_EQ(lang.Hint_SubAreaEBook().BtnSave, "보관");
  EXPECT_EQ(lang.Hint_SubAreaTTS().BtnSave, "보관");
}

TEST_F(LanguageTest, KeysAndValuesFollowTheProfileRules) {
  // 3000 characters, more than the 2047 that a value keeps.
  const std::string longValue = "[HINT_MENU]\nCLOSE=" + std::string(3000, 'x') + "\n";
  // Sections and keys match in any case. An empty value replaces the default with an empty text.
  // Spaces around a value and one pair of double or single quotes are removed. A value runs from
  // the first '=' to the line end, and it keeps its letter case. The Capture_Open keys fill
  // nothing, so that field stays empty.
  const struct {
    const char* file;
    Getter get;
    QString expected;
  } cases[] = {
      {"[hint_menu]\nclose=lower\n", [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, "lower"},
      {"[HINT_MENU]\nCLOSE=\n", [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, ""},
      {"[HINT_MENU]\nCLOSE=  \"quoted\"  \n", [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, "quoted"},
      {"[HINT_MENU]\nCLOSE='single'\n", [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, "single"},
      {"[HINT_VIEW]\nCAPTURE_OPEN=x\nCapture_Open=y\n", [](const TLanguage& l) { return l.Hint_View().Capture_Open; },
       ""},
      {"[HINT_VIEW]\nEBOOK=Send\n", [](const TLanguage& l) { return l.Hint_View().Export_EBook; }, "Send"},
      {"[SETTING_FORM]\nButtonOK=OK\n", [](const TLanguage& l) { return l.u_SettingUI().ButtonConfirm; }, "OK"},
      {"[SETTING]\nCAPTION_DETAIL=More\n", [](const TLanguage& l) { return l.Setting().CAPTION_HIGHT; }, "More"},
      {"[CAPTION_POPUP]\nFIGURE_FILLRECT=Box\n", [](const TLanguage& l) { return l.Caption_Popup().FilLRect; }, "Box"},
      {"[COMMON]\nLanguage=english\n", [](const TLanguage& l) { return l.Language(); }, "english"},
      {"[HINT_MENU]\nCLOSE=a=b\n", [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, "a=b"},
      {longValue.c_str(),
       [](const TLanguage& l) { return l.Hint_Menu().EXIT; }, QString(2047, 'x')},
  };
  for (const auto& c : cases) {
    TLanguage lang(Write(QString::fromUtf8(c.file)));
    EXPECT_EQ(c.get(lang), c.expected) << c.file;
  }
}

// SpeechCount is read as a decimal number or as hex with a 0x, 0X or $ prefix. A missing, empty,
// malformed or out-of-range value gives 3. The count limits how many of the three voice slots are
// read: slots at or past the count stay empty, and zero or less empties them all. Counts above 3
// still read only three slots, so SpeechIndex3 is never used.
TEST_F(LanguageTest, SpeechCountDecidesHowManyVoicesAreRead) {
  const QString voices = "SpeechIndex0=v0\nSpeechIndex1=v1\nSpeechIndex2=v2\nSpeechIndex3=v3\n";
  const struct {
    const char* count;  // nullptr: no SpeechCount key
    int expectedCount;
    std::array<QString, 3> expected;
  } cases[] = {
      {nullptr, 3, {"v0", "v1", "v2"}},
      {"3", 3, {"v0", "v1", "v2"}},
      {"0", 0, {"", "", ""}},
      {"-2", -2, {"", "", ""}},
      {"1", 1, {"v0", "", ""}},
      {"0x2", 2, {"v0", "v1", ""}},
      {"0X1", 1, {"v0", "", ""}},
      {"$2", 2, {"v0", "v1", ""}},
      {"abc", 3, {"v0", "v1", "v2"}},
      {"", 3, {"v0", "v1", "v2"}},
      {"2x", 3, {"v0", "v1", "v2"}},
      {"7", 7, {"v0", "v1", "v2"}},
      {"2147483647", 2147483647, {"v0", "v1", "v2"}},
      {"99999999999", 3, {"v0", "v1", "v2"}},
  };
  for (const auto& c : cases) {
    QString file = "[ORVIXVIEWTTS]\n" + voices;
    if (c.count) file += QString("SpeechCount=%1\n").arg(c.count);
    TLanguage lang(Write(file));
    EXPECT_EQ(lang.u_OrvixViewTTS().SpeechCount, c.expectedCount) << (c.count ? c.count : "(none)");
    EXPECT_EQ(lang.u_OrvixViewTTS().SpeechIndex, c.expected) << (c.count ? c.count : "(none)");
  }
  // Missing voice keys take the three default names.
  TLanguage lang(Write("[ORVIXVIEWTTS]\nSpeechCount=2\n"));
  // The third slot is past the count, so it stays empty instead of taking its default.
  EXPECT_EQ(lang.u_OrvixViewTTS().SpeechIndex, (std::array<QString, 3>{"한국어 남", "한국어 여", ""}));
}

// MsgLimit keeps a file value only when it has exactly two %s, which may carry a flag or a width,
// plus any number of %%. A third %s, another conversion, %n, %*, a bare trailing %, a huge width
// or no placeholder at all brings back the default. txtLabelDeskew likewise needs exactly one %f
// with optional width and precision, and a three-digit precision is refused.
TEST_F(LanguageTest, FormatTextsWithOtherPlaceholdersFallBack) {
  const QString limitDefault = TLanguage(FDir.File("none.ini")).u_EBookUI().MsgLimit;
  const QString deskewDefault = TLanguage(FDir.File("none.ini")).u_OCRConfig().txtLabelDeskew;
  const struct {
    const char* limit;
    bool kept;
  } limits[] = {
      {"Over %s pages; PDF takes %s pages at most.", true},
      {"100%% full: %s / %s", true},
      {"%-4s and %4s", true},
      {"Only one %s", false},
      {"%s %s %s", false},
      {"%d pages, %s", false},
      {"%s %n", false},
      {"%s %s %", false},
      {"%s %*s", false},
      {"%999999s %s", false},
      {"%s %p", false},
      {"no placeholders", false},
  };
  for (const auto& c : limits) {
    TLanguage lang(Write(QString("[EBOOK_UI]\nMsgLimit=%1\n").arg(c.limit)));
    EXPECT_EQ(lang.u_EBookUI().MsgLimit, c.kept ? QString(c.limit) : limitDefault) << c.limit;
  }
  const struct {
    const char* deskew;
    bool kept;
  } deskews[] = {
      {"Skew: %5.1f degrees", true},
      {"Skew %.2f%%", true},
      {"Skew %f", true},
      {"Skew %s", false},
      {"Skew %5.1f %5.1f", false},
      {"Skew %5.123f", false},
      {"Skew", false},
  };
  for (const auto& c : deskews) {
    TLanguage lang(Write(QString("[OCRCONFIG_UI]\ntxtLabelDeskew=%1\n").arg(c.deskew)));
    EXPECT_EQ(lang.u_OCRConfig().txtLabelDeskew, c.kept ? QString(c.deskew) : deskewDefault) << c.deskew;
  }
  // Texts that are never formatted keep a '%' as written.
  TLanguage lang(Write("[HINT_MENU]\nZOOMIN=Zoom 10%\n"));
  EXPECT_EQ(lang.Hint_Menu().ZoomIn, "Zoom 10%");
}

TEST_F(LanguageTest, AnUnreadableFileLeavesEveryDefault) {
  // A folder in the file's place cannot be read as text, so the object must keep all its defaults.
  QDir(FDir.Path()).mkdir("Language.ini");  // a folder where the file should be
  TLanguage lang(FDir.File("Language.ini"));
  for (const Quoted& q : QuotedDefaults) EXPECT_EQ(q.get(lang), QString::fromUtf8(q.text)) << q.name;
}

// source reads the file, and target reads a copy and writes its texts back over that copy with
// SaveINI. reread must then match source on every table field.
TEST_F(LanguageTest, SavedTextsReadBackAlike) {
  TLanguage source(Write("[HINT_SUBMENU]\nSUBBTN_EXIT=나가기\n[ORVIXVIEWTTS]\nSpeechCount=2\nSpeechIndex0=가\n"));
  const QString copy = FDir.File("copy.ini");
  QFile::copy(FDir.File("Language.ini"), copy);
  TLanguage target(copy);
  ASSERT_TRUE(target.SaveINI());
  TLanguage reread(copy);
  for (const TLanguageText& t : TLanguage::Texts())
    EXPECT_EQ(t.Field(reread), t.Field(source)) << t.Section << "/" << t.Key;
  EXPECT_EQ(reread.u_OrvixViewTTS().SpeechCount, 2);
  EXPECT_EQ(reread.u_OrvixViewTTS().SpeechIndex, (std::array<QString, 3>{"가", "한국어 여", ""}));
  // A value shared by five sub-menu fields is written once, and only the two voices within
  // SpeechCount are written.
  const QString text = platform::DecodeText(FDir.Read("copy.ini"));
  EXPECT_EQ(text.count("SUBBTN_EXIT="), 1);
  EXPECT_EQ(text.count("SpeechIndex"), 2);
  // Saving into a folder that does not exist reports false.
  EXPECT_FALSE(TLanguage(FDir.File("missing/folder/x.ini")).SaveINI());
}

TEST_F(LanguageTest, StartUpReadsTheFileInTheProgramFolder) {
  Write("[MAIN_FORM]\nMsgCapture=saved.\n");
  // AppPath is the program folder with a trailing slash. u_Language_Init reads Language.ini from
  // it into the global LanguageTexts, and u_Language_Fini sets that global back to nullptr.
  AppPath = FDir.Path() + "/";
  u_Language_Init();
  ASSERT_NE(LanguageTexts, nullptr);
  EXPECT_EQ(LanguageTexts->FileName(), FDir.File("Language.ini"));
  EXPECT_EQ(LanguageTexts->u_MainUI().MsgCapture, "saved.");
  u_Language_Fini();
  EXPECT_EQ(LanguageTexts, nullptr);
}

}  // namespace
