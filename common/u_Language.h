#pragma once
// Every UI text of the main program that is not fixed in a window: button
// hints, popup and dialog captions, message texts, the language name and the
// date-time pattern of generated file names. Read once from "Language.ini"
// in the program folder; each text has a built-in Korean default.
#include <QString>
#include <array>
#include <vector>

struct THint_Menu {
  QString EXIT, Minimize, Setting, Brightness, Contrast, FocusStep, ManualFocus, AutoFocus, Negative, ResetFocus,
      LedOn, LedOff, ShowGrid, Capture, AutoCapture, RecordMode, OpenCapture, ZoomIn, ZoomOut, Resize, SelectArea,
      Rotation, Editor, Split, OrvixZoom, TTS, EBOOK, OCR, Email, Picasa, Ndrive, BoardMode, Iconize, Draw_Load,
      Draw_Move, Draw_Pen, Draw_Figure, Draw_Save, Draw_Eraser, Draw_Thickness, Draw_PenColor;
};

struct THINT_View {
  QString Export_Save, Export_Cut, Export_Copy, Export_OrvixZoom, Export_TTS, Export_EBook, Export_Search,
      Export_OCR, Record_Start, Record_play, Record_Pause, Record_Stop, Record_Exit, Capture_Draw, Capture_Save,
      Capture_AUto, Capture_Open, Capture_Exit, Compare_Open, Compare_Zoomin, Compare_ZoomOut, Compare_Exit;
};

struct THint_OCR {
  QString OCR_TXT, OCR_DOC, OCR_PDF, OCR_ESCAPE;
};

struct THint_Board {
  QString Open, Move, Pen, Shape, Save, Eraser, Thickness, Color, ZoomIn, ZoomOut, Area, Escape;
};

struct THint_SubCompare {
  QString BtnOpen, BtnZoomIn, BtnZoomOut, BtnExit;
};

struct THint_SubMovie {
  QString BtnRecord, BtnStop, BtnPlay, BtnPause, BtnExit;
};

struct THint_SubAreaAF {
  QString BtnSave, BtnCopy, BtnCut, BtnExit;
};

struct THint_SubAreaEBook {
  QString BtnSave, BtnCopy, BtnCut, BtnInternet, BtnOCR, BtnExit;
};

struct THint_SubAreaTTS {
  QString BtnSave, BtnCopy, BtnCut, BtnInternet, BtnOCR, BtnTTS, BtnExit;
};

struct TCaption_Popup {
  QString Thickness1, Thickness2, Thickness3, Thickness4, Thickness5, Thickness6, Line, Rectangle, FilLRect, Circle,
      Eraser, EraserRect, EraserAll;
};

struct TUserMessage {
  QString Saved, RecordStart, RecordStop, NotSupportRes;
};

struct TSetting {
  QString CAPTION_DEFAULT, CAPTION_HIGHT, lblDefault_VideoDevice, lblDefault_VideoFormat, btnDefault_Filter,
      btnDefault_Pin, lblDefault_CaptureRes, lblDefault_RecordRes, lblDefault_Rotate, lblDefault_SaveFormat,
      lblDefault_PathImage, lblDefault_PathRecord, lblDefault_PathEditor, chkUserPenTool, gbOrvixZoom,
      lblOrvixZoomSaveTemp, lblOrvixZoomOutputTemp, chkAutoDelSaveTemp, chkAutoDelOutputTemp, lblMenuScale, gbOcr,
      rdoOcr_korean, rdoOcr_English, lblMail, btnSupport, btnUpdate, btnDefaultURL, btnApply, btnCancel;
};

struct TAuto {
  QString Caption, btnStart, btnStop, btnPause, btnClose, lblSaveDelay, lblSaveCOunt, lblSaveDelayUnit,
      lblSaveCountUnit;
};

struct TCaption_TTS {
  QString Caption, GBlanguage, RdoKorean, RdoEnglish, RdoChina, RdoJapen, GBVoice, RdoMale, RdoFemale, GBSpeed,
      GBVolumn, GBPitch, chkRepeat, BtnPlay, BtnPause, BtnRestart, BtnStop, BtnLoad, BtnSave;
};

struct Tu_SettingUI {
  QString Title, StandardSetting, TextVideoDevice, TextCameraResolution, TextRecordResolution, TextBasicRotation,
      TextBoardFolder, TextImageEditor, TextCaptureFolder, TextImageType, TextEmailAddress, TextMenuScale,
      TextSearchSite, TextTTSEnglish, ButtonSearchDefault, ButtonRemakeVideo, ButtonVideoFilter, ButtonMenuLarger,
      ButtonMenuSmaller, ButtonRequestRemote, ButtonHelp, ButtonConfirm, ButtonApply, ButtonCancel, TextOCROption,
      TextRDOKorean, TextRDOEnglish, ButtonOCRTool, SelDirButtonText, SelDirInputTitle, SelDirQueryText,
      MsgInvalidCameraSet, MsgCaptionInvalidCameraSet;
};

struct Tu_VideoUI {
  QString ChangingToRecordResolution, ChangingToVideoResolution, SaveAs, MsgCaptionSaveAS;
};

struct Tu_MainUI {
  QString ButtonNaviHide, ButtonNaviShow, AutoCapWindow, TextAutoCaptureInterval, TextAutoCaptureCount,
      LabelAutoCaptureSec, LabelAutoCapturePieces, ButtonAutoCaptureStart, ButtonAutoCapturePause,
      ButtonAutoCaptureStop, ButtonAutoCaptureClose, MsgCapture, MsgCaptionCapture, MsgAutoCapture,
      MsgCaptionAutoCapture, MsgNoneImageEditor, MsgNoneTTSEnglish, MsgCaptionNoneTTSEnglish,
      MsgCaptionNoneImageEditor, MsgChangingToBoardMode, MsgRestoringToVideoMode;
};

struct Tu_EBookUI {
  QString MsgFileExists, MsgCaptionFileExists, MsgNoneEBookPath, MsgCaptionNoneEBookPath, MsgNoneFolder,
      MsgCaptionNoneFolder, MsgDeniedSameFolder, MsgCaptionDeniedSampleFolder, MsgSelectFolder, MsgDialogEbook,
      MsgLimit, MsgWaitForConvert, BtnSaveAsSingle, BtnSaveAsEach, BtnCancel;
};

struct Tu_TTSAttr {
  QString SpeedCaption, VolumeCaption, PitchCaption;
};

struct Tu_OrvixViewTTS {
  QString HintOCROn, HintOCROff, HintTextOn, HintTextOff, HintOCROpen, HintOCRZoomIn, HintOCRZoomOut, HintOCRArea,
      HintOCRRun, HintTextOpen, HintTextSave, HintSpeech, HintTextPlay, HintTextRepeat, HintTextPause, HintTextStop,
      HintTextRecord, HintQuit, MsgSuccess, MsgCaptionSuccess, MsgFailed, MsgCaptionFailed;
  int SpeechCount = 0;  // as read; only the first three voices have entries
  std::array<QString, 3> SpeechIndex;
};

struct Tu_OCRConfig {
  QString txtWindow, txtOriginal, txtResult, txtUseOption, txtGroupDeskew, txtLabelDeskew, txtCheckDeskew,
      txtLabelRotate, txtGroupDespeckle, txtLabelDialte, txtLabelMinPixel, txtGroupEtc, txtCheckGreyscale,
      txtCheckRemoveLines, txtButtonApply, txtButtonOk, txtButtonClose, txtPS;
};

class TLanguage;

// One text of the language file: where it is read from, where it goes, and
// its built-in default (UTF-8).
struct TLanguageText {
  const char* Section;
  const char* Key;
  QString& (*Field)(TLanguage&);
  const char* Default;
};

class TLanguage {
public:
  // Reads AppPath + "Language.ini".
  TLanguage();
  // Reads the given file (tests, tools).
  explicit TLanguage(const QString& AFileName);
  virtual ~TLanguage();
  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;

  // Fills every text from the file; missing file, section or key give the
  // default. False when an error cut the reading short (the texts not yet
  // read keep their defaults).
  bool LoadINI();
  // Writes every text back under its section and key; false on failure.
  bool SaveINI();

  const QString& FileName() const { return FFileName; }

  const QString& Language() const { return FLanguage; }
  const QString& FileSaveFormatStr() const { return FFileSaveFormatStr; }
  const THint_Menu& Hint_Menu() const { return FHint_Menu; }
  const THINT_View& Hint_View() const { return FHint_View; }
  const THint_OCR& Hint_OCR() const { return FHint_OCR; }
  const THint_Board& Hint_Board() const { return FHint_Board; }
  const THint_SubCompare& Hint_SubCompare() const { return FHint_SubCompare; }
  const THint_SubMovie& Hint_SubMovie() const { return FHint_SubMovie; }
  const THint_SubAreaAF& Hint_SubAreaAF() const { return FHint_SubAreaAF; }
  const THint_SubAreaEBook& Hint_SubAreaEBook() const { return FHint_SubAreaEBook; }
  const THint_SubAreaTTS& Hint_SubAreaTTS() const { return FHint_SubAreaTTS; }
  const TCaption_Popup& Caption_Popup() const { return FCaption_Popup; }
  const TUserMessage& UserMessage() const { return FUserMessage; }
  const TSetting& Setting() const { return FSetting; }
  const TAuto& Auto() const { return FAuto; }
  const TCaption_TTS& Caption_TTS() const { return FCaption_TTS; }
  const Tu_SettingUI& u_SettingUI() const { return Fu_SettingUI; }
  const Tu_VideoUI& u_VideoUI() const { return Fu_VideoUI; }
  const Tu_MainUI& u_MainUI() const { return Fu_MainUI; }
  const Tu_EBookUI& u_EBookUI() const { return Fu_EBookUI; }
  const Tu_TTSAttr& u_TTSAttr() const { return Fu_TTSAttr; }
  const Tu_OrvixViewTTS& u_OrvixViewTTS() const { return Fu_OrvixViewTTS; }
  const Tu_OCRConfig& u_OCRConfig() const { return Fu_OCRConfig; }

  // The texts of the file in reading order (296 rows; a key shared by
  // several records has one row per record).
  static const std::vector<TLanguageText>& Texts();

  // True when text has the same printf placeholders, in the same order, as
  // pattern ("%%" aside). Texts whose default holds placeholders are kept
  // only when this holds, so a translated format can never crash a caller.
  static bool SamePlaceholders(const QString& text, const QString& pattern);

private:
  void SetDefaults();

  QString FFileName;
  QString FLanguage;
  QString FFileSaveFormatStr;
  THint_Menu FHint_Menu;
  THINT_View FHint_View;
  THint_OCR FHint_OCR;
  THint_Board FHint_Board;
  THint_SubCompare FHint_SubCompare;
  THint_SubMovie FHint_SubMovie;
  THint_SubAreaAF FHint_SubAreaAF;
  THint_SubAreaEBook FHint_SubAreaEBook;
  THint_SubAreaTTS FHint_SubAreaTTS;
  TCaption_Popup FCaption_Popup;
  TUserMessage FUserMessage;
  TSetting FSetting;
  TAuto FAuto;
  TCaption_TTS FCaption_TTS;
  Tu_SettingUI Fu_SettingUI;
  Tu_VideoUI Fu_VideoUI;
  Tu_MainUI Fu_MainUI;
  Tu_EBookUI Fu_EBookUI;
  Tu_TTSAttr Fu_TTSAttr;
  Tu_OrvixViewTTS Fu_OrvixViewTTS;
  Tu_OCRConfig Fu_OCRConfig;
};

extern TLanguage* LanguageTexts;

void u_Language_Init();
void u_Language_Fini();
