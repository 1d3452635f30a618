/*
 * Holds every translatable text of the program in one TLanguage object filled from an INI file. A
 * static table lists each text's section, key, default and an accessor to the member that stores
 * it, so resetting, loading and saving are single loops over that table in its listed order.
 * LoadINI first resets every member to its built-in default, then takes each value from the file
 * unless its printf placeholders differ from the default's. The speech voice count and names are
 * handled outside the table. SaveINI writes each section and key once and then flushes the file.
 * u_Language_Init and u_Language_Fini manage the global LanguageTexts instance.
 */
#include "u_Language.h"

#include "common/u_common.h"
#include "platform/ini/IniFile.h"

#include <QSet>
#include <exception>

// Null until u_Language_Init runs, and null again after u_Language_Fini.
TLanguage* LanguageTexts = nullptr;

namespace {
// The voice count and the SpeechIndex entries live in this section, outside the text table.
const char* const SpeechSection = "ORVIXVIEWTTS";
const char* const SpeechCountKey = "SpeechCount";
// Set by SetDefaults, and used whenever the file gives no usable count.
constexpr int SpeechDefaultCount = 3;
}  // namespace

// Each entry holds section and key names, a capture-free lambda that returns a reference to the
// named member of whichever TLanguage is passed in, and a UTF-8 default. Because the accessor
// takes the object as an argument, one static table serves every instance, and a field may be a
// nested member such as FHint_Menu.EXIT.
#define LT(section, key, field, def) \
  TLanguageText { section, key, [](TLanguage& l) -> QString& { return l.field; }, def }

const std::vector<TLanguageText>& TLanguage::Texts() {
  // Built once on the first call and kept for the life of the program. The listed order is the
  // order in which LoadINI reads and SaveINI writes. It also decides which entry wins when several
  // share one section and key: HINT_SUBMENU/SUBBTN_EXIT appears for several sub-menus, all of them
  // load the same value from the file, but only the first listed member, FHint_SubCompare.BtnExit,
  // is saved.
  static const std::vector<TLanguageText> texts = {
      LT("COMMON", "Language", FLanguage, "Korean"),
      LT("COMMON", "FileSaveFormatStr", FFileSaveFormatStr, "yyyy년mm월dd일hh시nn분ss초"),

      LT("HINT_MENU", "CLOSE", FHint_Menu.EXIT, "닫기"),
      LT("HINT_MENU", "MINIMIZE", FHint_Menu.Minimize, "최소화"),
      LT("HINT_MENU", "SETTING", FHint_Menu.Setting, "환경 설정"),
      LT("HINT_MENU", "BRIGHTNESS", FHint_Menu.Brightness, "밝기 조절"),
      LT("HINT_MENU", "CONTRAST", FHint_Menu.Contrast, "대비 조절"),
      LT("HINT_MENU", "STEP_FOCUS", FHint_Menu.FocusStep, "단계별 초점"),
      LT("HINT_MENU", "MANUAL_FOCUS", FHint_Menu.ManualFocus, "수동 초점"),
      LT("HINT_MENU", "AUTO_FOCUS", FHint_Menu.AutoFocus, "자동 초점"),
      LT("HINT_MENU", "NEGATIVE", FHint_Menu.Negative, "색상 반전"),
      LT("HINT_MENU", "RESET_FOCUS", FHint_Menu.ResetFocus, "초점 초기화"),
      LT("HINT_MENU", "LED_ON", FHint_Menu.LedOn, "조명 켜기"),
      LT("HINT_MENU", "LED_OFF", FHint_Menu.LedOff, "조명 끄기"),
      LT("HINT_MENU", "SHOWGRID", FHint_Menu.ShowGrid, "격자 보기"),
      LT("HINT_MENU", "CAPTURE", FHint_Menu.Capture, "화면 캡쳐"),
      LT("HINT_MENU", "AUTOCAPTURE", FHint_Menu.AutoCapture, "연속 촬영"),
      LT("HINT_MENU", "REC_MODE", FHint_Menu.RecordMode, "녹화 모드"),
      LT("HINT_MENU", "OPENCAPTURE", FHint_Menu.OpenCapture, "저장 폴더 열기"),
      LT("HINT_MENU", "ZOOMIN", FHint_Menu.ZoomIn, "확대"),
      LT("HINT_MENU", "ZOOMOUT", FHint_Menu.ZoomOut, "축소"),
      LT("HINT_MENU", "RESIZE", FHint_Menu.Resize, "원래 크기로"),
      LT("HINT_MENU", "SELECTAREA", FHint_Menu.SelectArea, "영역 선택"),
      LT("HINT_MENU", "ROTATION", FHint_Menu.Rotation, "화면 회전"),
      LT("HINT_MENU", "EDITOR", FHint_Menu.Editor, "이미지 편집"),
      LT("HINT_MENU", "SPLIT", FHint_Menu.Split, "화면 비교"),
      LT("HINT_MENU", "ORVIXZOOM", FHint_Menu.OrvixZoom, "OrvixZoom 실행"),
      LT("HINT_MENU", "TTS", FHint_Menu.TTS, "음성으로 읽기"),
      LT("HINT_MENU", "EBOOK", FHint_Menu.EBOOK, "이북 만들기"),
      LT("HINT_MENU", "OCR", FHint_Menu.OCR, "문자 인식"),
      LT("HINT_MENU", "EMAIL", FHint_Menu.Email, "메일 보내기"),
      LT("HINT_MENU", "PICASA", FHint_Menu.Picasa, "웹 앨범에 올리기"),
      LT("HINT_MENU", "NDRIVE", FHint_Menu.Ndrive, "웹 저장소에 올리기"),
      LT("HINT_MENU", "BOARDMODE", FHint_Menu.BoardMode, "판서 모드"),
      LT("HINT_MENU", "ICONIZE", FHint_Menu.Iconize, "아이콘으로 접기"),
      LT("HINT_MENU", "DRAW_LOAD", FHint_Menu.Draw_Load, "그림 불러오기"),
      LT("HINT_MENU", "DRAW_MOVE", FHint_Menu.Draw_Move, "화면 이동"),
      LT("HINT_MENU", "DRAW_PEN", FHint_Menu.Draw_Pen, "펜"),
      LT("HINT_MENU", "DRAW_FIGURE", FHint_Menu.Draw_Figure, "도형"),
      LT("HINT_MENU", "DRAW_SAVE", FHint_Menu.Draw_Save, "그림 저장"),
      LT("HINT_MENU", "DRAW_ERASER", FHint_Menu.Draw_Eraser, "지우개"),
      LT("HINT_MENU", "DRAW_THICKNESS", FHint_Menu.Draw_Thickness, "선 굵기"),
      LT("HINT_MENU", "DRAW_PENCOLOR", FHint_Menu.Draw_PenColor, "펜 색상"),

      LT("HINT_VIEW", "SAVE", FHint_View.Export_Save, "저장"),
      LT("HINT_VIEW", "CUT", FHint_View.Export_Cut, "잘라내기"),
      LT("HINT_VIEW", "COPY", FHint_View.Export_Copy, "복사"),
      LT("HINT_VIEW", "ORVIXZOOM", FHint_View.Export_OrvixZoom, "OrvixZoom으로 보내기"),
      LT("HINT_VIEW", "TTS", FHint_View.Export_TTS, "음성으로 읽기"),
      LT("HINT_VIEW", "EBook", FHint_View.Export_EBook, "이북으로 보내기"),
      LT("HINT_VIEW", "SEARCH", FHint_View.Export_Search, "인터넷 검색"),
      LT("HINT_VIEW", "OCR", FHint_View.Export_OCR, "문자 인식"),
      LT("HINT_VIEW", "RECORD_START", FHint_View.Record_Start, "녹화 시작"),
      LT("HINT_VIEW", "RECORD_PLAY", FHint_View.Record_play, "재생"),
      LT("HINT_VIEW", "RECORD_PAUSE", FHint_View.Record_Pause, "일시 정지"),
      LT("HINT_VIEW", "RECORD_STOP", FHint_View.Record_Stop, "녹화 중지"),
      LT("HINT_VIEW", "RECORD_EXIT", FHint_View.Record_Exit, "녹화 닫기"),
      LT("HINT_VIEW", "CAPTURE_DRAW", FHint_View.Capture_Draw, "캡쳐하여 판서"),
      LT("HINT_VIEW", "CAPTURE_SAVE", FHint_View.Capture_Save, "캡쳐 저장"),
      LT("HINT_VIEW", "CAPTURE_AUTO", FHint_View.Capture_AUto, "연속 캡쳐"),
      LT("HINT_VIEW", "CAPTURE_EXIT", FHint_View.Capture_Exit, "캡쳐 닫기"),
      LT("HINT_VIEW", "COMPARE_OPEN", FHint_View.Compare_Open, "비교 화면 열기"),
      LT("HINT_VIEW", "COMPARE_ZOOMIN", FHint_View.Compare_Zoomin, "비교 화면 확대"),
      LT("HINT_VIEW", "COMPARE_ZOOMOUT", FHint_View.Compare_ZoomOut, "비교 화면 축소"),
      LT("HINT_VIEW", "COMPARE_EXIT", FHint_View.Compare_Exit, "비교 화면 닫기"),
      LT("HINT_VIEW", "OCR_TXT", FHint_OCR.OCR_TXT, "텍스트 파일로 인식"),
      LT("HINT_VIEW", "OCR_DOC", FHint_OCR.OCR_DOC, "워드 문서로 인식"),
      LT("HINT_VIEW", "OCR_PDF", FHint_OCR.OCR_PDF, "PDF 파일로 인식"),
      LT("HINT_VIEW", "OCR_ESCAPE", FHint_OCR.OCR_ESCAPE, "문자 인식 닫기"),

      LT("HINT_BOARD", "BOARD_OPEN", FHint_Board.Open, "그림 열기"),
      LT("HINT_BOARD", "BOARD_MOVE", FHint_Board.Move, "화면 이동"),
      LT("HINT_BOARD", "BOARD_PEN", FHint_Board.Pen, "펜"),
      LT("HINT_BOARD", "BOARD_SHAPE", FHint_Board.Shape, "도형"),
      LT("HINT_BOARD", "BOARD_SAVE", FHint_Board.Save, "그림 저장"),
      LT("HINT_BOARD", "BOARD_ERASER", FHint_Board.Eraser, "지우개"),
      LT("HINT_BOARD", "BOARD_THICKNESS", FHint_Board.Thickness, "선 굵기"),
      LT("HINT_BOARD", "BOARD_COLOR", FHint_Board.Color, "펜 색상"),
      LT("HINT_BOARD", "BOARD_ZOOMIN", FHint_Board.ZoomIn, "확대"),
      LT("HINT_BOARD", "BOARD_ZOOMOUT", FHint_Board.ZoomOut, "축소"),
      LT("HINT_BOARD", "BOARD_AREA", FHint_Board.Area, "영역 선택"),
      LT("HINT_BOARD", "BOARD_ESCAPE", FHint_Board.Escape, "판서 모드 끝내기"),

      LT("HINT_SUBMENU", "SUBBTN_OPEN", FHint_SubCompare.BtnOpen, "비교 화면 열기"),
      LT("HINT_SUBMENU", "SUBBTN_ZOOMIN", FHint_SubCompare.BtnZoomIn, "확대"),
      LT("HINT_SUBMENU", "SUBBTN_ZOOMOUT", FHint_SubCompare.BtnZoomOut, "축소"),
      LT("HINT_SUBMENU", "SUBBTN_EXIT", FHint_SubCompare.BtnExit, "닫기"),
      LT("HINT_SUBMENU", "SUBBTN_RECORD", FHint_SubMovie.BtnRecord, "녹화"),
      LT("HINT_SUBMENU", "SUBBTN_STOP", FHint_SubMovie.BtnStop, "정지"),
      LT("HINT_SUBMENU", "SUBBTN_PLAY", FHint_SubMovie.BtnPlay, "재생"),
      LT("HINT_SUBMENU", "SUBBTN_PAUSE", FHint_SubMovie.BtnPause, "일시 정지"),
      LT("HINT_SUBMENU", "SUBBTN_EXIT", FHint_SubMovie.BtnExit, "닫기"),
      LT("HINT_SUBMENU", "SUBBTN_SAVE", FHint_SubAreaAF.BtnSave, "영역 저장"),
      LT("HINT_SUBMENU", "SUBBTN_COPY", FHint_SubAreaAF.BtnCopy, "영역 복사"),
      LT("HINT_SUBMENU", "SUBBTN_CUT", FHint_SubAreaAF.BtnCut, "영역 잘라내기"),
      LT("HINT_SUBMENU", "SUBBTN_EXIT", FHint_SubAreaAF.BtnExit, "닫기"),
      LT("HINT_SUBMENU", "SUBBTN_SAVE", FHint_SubAreaEBook.BtnSave, "영역 저장"),
      LT("HINT_SUBMENU", "SUBBTN_COPY", FHint_SubAreaEBook.BtnCopy, "영역 복사"),
      LT("HINT_SUBMENU", "SUBBTN_CUT", FHint_SubAreaEBook.BtnCut, "영역 잘라내기"),
      LT("HINT_SUBMENU", "SUBBTN_INTERNET", FHint_SubAreaEBook.BtnInternet, "인터넷 검색"),
      LT("HINT_SUBMENU", "SUBBTN_OCR", FHint_SubAreaEBook.BtnOCR, "문자 인식"),
      LT("HINT_SUBMENU", "SUBBTN_EXIT", FHint_SubAreaEBook.BtnExit, "닫기"),
      LT("HINT_SUBMENU", "SUBBTN_SAVE", FHint_SubAreaTTS.BtnSave, "영역 저장"),
      LT("HINT_SUBMENU", "SUBBTN_COPY", FHint_SubAreaTTS.BtnCopy, "영역 복사"),
      LT("HINT_SUBMENU", "SUBBTN_CUT", FHint_SubAreaTTS.BtnCut, "영역 잘라내기"),
      LT("HINT_SUBMENU", "SUBBTN_INTERNET", FHint_SubAreaTTS.BtnInternet, "인터넷 검색"),
      LT("HINT_SUBMENU", "SUBBTN_OCR", FHint_SubAreaTTS.BtnOCR, "문자 인식"),
      LT("HINT_SUBMENU", "SUBBTN_TTS", FHint_SubAreaTTS.BtnTTS, "음성으로 읽기"),
      LT("HINT_SUBMENU", "SUBBTN_EXIT", FHint_SubAreaTTS.BtnExit, "닫기"),

      LT("CAPTION_POPUP", "THICKNESS_1", FCaption_Popup.Thickness1, "가장 가늘게"),
      LT("CAPTION_POPUP", "THICKNESS_2", FCaption_Popup.Thickness2, "가늘게"),
      LT("CAPTION_POPUP", "THICKNESS_3", FCaption_Popup.Thickness3, "조금 가늘게"),
      LT("CAPTION_POPUP", "THICKNESS_4", FCaption_Popup.Thickness4, "조금 굵게"),
      LT("CAPTION_POPUP", "THICKNESS_5", FCaption_Popup.Thickness5, "굵게"),
      LT("CAPTION_POPUP", "THICKNESS_6", FCaption_Popup.Thickness6, "가장 굵게"),
      LT("CAPTION_POPUP", "ERASER_NORMAL", FCaption_Popup.Eraser, "지우개"),
      LT("CAPTION_POPUP", "ERASER_RECT", FCaption_Popup.EraserRect, "영역 지우개"),
      LT("CAPTION_POPUP", "ERASER_ALL", FCaption_Popup.EraserAll, "모두 지우기"),
      LT("CAPTION_POPUP", "FIGURE_LINE", FCaption_Popup.Line, "직선"),
      LT("CAPTION_POPUP", "FIGURE_FILLRECT", FCaption_Popup.FilLRect, "채운 사각형"),
      LT("CAPTION_POPUP", "FIGURE_RECTANGLE", FCaption_Popup.Rectangle, "사각형"),
      LT("CAPTION_POPUP", "FIGURE_CIRCLE", FCaption_Popup.Circle, "원"),

      LT("CAPTION_TTS", "CAPTION", FCaption_TTS.Caption, "음성 읽기"),
      LT("CAPTION_TTS", "LANGUAGE", FCaption_TTS.GBlanguage, "언어"),
      LT("CAPTION_TTS", "KOREAN", FCaption_TTS.RdoKorean, "한국어"),
      LT("CAPTION_TTS", "ENGLISH", FCaption_TTS.RdoEnglish, "영어"),
      LT("CAPTION_TTS", "CHINA", FCaption_TTS.RdoChina, "중국어"),
      LT("CAPTION_TTS", "JAPEN", FCaption_TTS.RdoJapen, "일본어"),
      LT("CAPTION_TTS", "VOICE", FCaption_TTS.GBVoice, "목소리"),
      LT("CAPTION_TTS", "MALE", FCaption_TTS.RdoMale, "남성"),
      LT("CAPTION_TTS", "FEMALE", FCaption_TTS.RdoFemale, "여성"),
      LT("CAPTION_TTS", "SPEED", FCaption_TTS.GBSpeed, "속도"),
      LT("CAPTION_TTS", "VOLUMN", FCaption_TTS.GBVolumn, "음량"),
      LT("CAPTION_TTS", "PITCH", FCaption_TTS.GBPitch, "음높이"),
      LT("CAPTION_TTS", "CHK_REPEAT", FCaption_TTS.chkRepeat, "반복 읽기"),
      LT("CAPTION_TTS", "BTN_PLAY", FCaption_TTS.BtnPlay, "읽기"),
      LT("CAPTION_TTS", "BTN_PAUSE", FCaption_TTS.BtnPause, "일시 정지"),
      LT("CAPTION_TTS", "BTN_RESTART", FCaption_TTS.BtnRestart, "처음부터"),
      LT("CAPTION_TTS", "BTN_STOP", FCaption_TTS.BtnStop, "정지"),
      LT("CAPTION_TTS", "BTN_LOAD", FCaption_TTS.BtnLoad, "불러오기"),
      LT("CAPTION_TTS", "BTN_SAVE", FCaption_TTS.BtnSave, "저장"),

      LT("CAPTION_MESSAGE", "MSG_RECORD_START", FUserMessage.RecordStart, "녹화를 시작합니다."),
      LT("CAPTION_MESSAGE", "MSG_RECORD_STOP", FUserMessage.RecordStop, "녹화를 중지합니다."),
      LT("CAPTION_MESSAGE", "MSG_SAVED", FUserMessage.Saved, "저장되었습니다."),
      LT("CAPTION_MESSAGE", "MSG_NOTSUPPORT", FUserMessage.NotSupportRes, "해당 카메라는 지원되지 않는 해상도입니다."),

      LT("SETTING", "CAPTION_DEFAULT", FSetting.CAPTION_DEFAULT, "기본 설정"),
      LT("SETTING", "CAPTION_DETAIL", FSetting.CAPTION_HIGHT, "고급 설정"),
      LT("SETTING", "LBL_VIDEODEVICE", FSetting.lblDefault_VideoDevice, "비디오 장치"),
      LT("SETTING", "LBL_VIDEOFORMAT", FSetting.lblDefault_VideoFormat, "비디오 형식"),
      LT("SETTING", "BTN_FILTER", FSetting.btnDefault_Filter, "필터 설정"),
      LT("SETTING", "BTN_PIN", FSetting.btnDefault_Pin, "출력 설정"),
      LT("SETTING", "LBL_CAPTURERES", FSetting.lblDefault_CaptureRes, "캡쳐 해상도"),
      LT("SETTING", "LBL_RECORDRES", FSetting.lblDefault_RecordRes, "녹화 해상도"),
      LT("SETTING", "LBL_ROTATE", FSetting.lblDefault_Rotate, "기본 회전"),
      LT("SETTING", "LBL_SAVEFORMAT", FSetting.lblDefault_SaveFormat, "저장 형식"),
      LT("SETTING", "LBL_PATHIMAGE", FSetting.lblDefault_PathImage, "이미지 저장 폴더"),
      LT("SETTING", "LBL_PATHRECORD", FSetting.lblDefault_PathRecord, "동영상 저장 폴더"),
      LT("SETTING", "LBL_PATHEDITOR", FSetting.lblDefault_PathEditor, "이미지 편집기"),
      LT("SETTING", "LBL_NOTUSEPENTOOL", FSetting.chkUserPenTool, "펜 도구 사용 안 함"),
      LT("SETTING", "GB_ORVIXZOOM", FSetting.gbOrvixZoom, "OrvixZoom 설정"),
      LT("SETTING", "LBL_ORVIXZOOMSAVETEMP", FSetting.lblOrvixZoomSaveTemp, "입력 임시 폴더"),
      LT("SETTING", "LBL_ORVIXZOOMOUTPUTTEMP", FSetting.lblOrvixZoomOutputTemp, "출력 임시 폴더"),
      LT("SETTING", "LBL_AUTODELINPUTTEMP", FSetting.chkAutoDelSaveTemp, "입력 임시 파일 자동 삭제"),
      LT("SETTING", "LBL_AUTODELOUTPUTTEMP", FSetting.chkAutoDelOutputTemp, "출력 임시 파일 자동 삭제"),
      LT("SETTING", "GB_OCR", FSetting.gbOcr, "문자 인식"),
      LT("SETTING", "RDO_KOREAN", FSetting.rdoOcr_korean, "한국어"),
      LT("SETTING", "RDO_ENGLISH", FSetting.rdoOcr_English, "영어"),
      LT("SETTING", "LBL_MENUSCALE", FSetting.lblMenuScale, "메뉴 크기"),
      LT("SETTING", "LBL_MAIL", FSetting.lblMail, "메일 주소"),
      LT("SETTING", "BTN_SERVICE", FSetting.btnSupport, "원격 지원"),
      LT("SETTING", "BTN_UPDATE", FSetting.btnUpdate, "업데이트"),
      LT("SETTING", "BTN_DEFAULT_URL", FSetting.btnDefaultURL, "기본 주소"),
      LT("SETTING", "BTN_APPLY", FSetting.btnApply, "적용"),
      LT("SETTING", "BTN_CANCEL", FSetting.btnCancel, "취소"),

      LT("AUTO", "CAPTION", FAuto.Caption, "연속 촬영"),
      LT("AUTO", "BTN_START", FAuto.btnStart, "시작"),
      LT("AUTO", "BTN_PAUSE", FAuto.btnPause, "일시 정지"),
      LT("AUTO", "BTN_STOP", FAuto.btnStop, "중지"),
      LT("AUTO", "BTN_CLOSE", FAuto.btnClose, "닫기"),
      LT("AUTO", "LBL_SAVEDELAY", FAuto.lblSaveDelay, "촬영 간격"),
      LT("AUTO", "LBL_SAVECOUNT", FAuto.lblSaveCOunt, "촬영 횟수"),
      LT("AUTO", "LBL_SAVEDELAYUNIT", FAuto.lblSaveDelayUnit, "초"),
      LT("AUTO", "LBL_SAVECOUNTUNIT", FAuto.lblSaveCountUnit, "장"),

      LT("SETTING_FORM", "Title", Fu_SettingUI.Title, "환경 설정"),
      LT("SETTING_FORM", "StandardSetting", Fu_SettingUI.StandardSetting, "기본 설정"),
      LT("SETTING_FORM", "TextVideoDevice", Fu_SettingUI.TextVideoDevice, "카메라"),
      LT("SETTING_FORM", "TextCameraResolution", Fu_SettingUI.TextCameraResolution, "카메라 해상도"),
      LT("SETTING_FORM", "TextRecordResolution", Fu_SettingUI.TextRecordResolution, "녹화 해상도"),
      LT("SETTING_FORM", "TextBasicRotation", Fu_SettingUI.TextBasicRotation, "기본 회전"),
      LT("SETTING_FORM", "TextBoardFolder", Fu_SettingUI.TextBoardFolder, "판서 저장 폴더"),
      LT("SETTING_FORM", "TextImageEditor", Fu_SettingUI.TextImageEditor, "이미지 편집기"),
      LT("SETTING_FORM", "TextCaptureFolder", Fu_SettingUI.TextCaptureFolder, "캡쳐 저장 폴더"),
      LT("SETTING_FORM", "TextImageType", Fu_SettingUI.TextImageType, "이미지 형식"),
      LT("SETTING_FORM", "TextEmailAddress", Fu_SettingUI.TextEmailAddress, "메일 주소"),
      LT("SETTING_FORM", "TextMenuScale", Fu_SettingUI.TextMenuScale, "메뉴 크기"),
      LT("SETTING_FORM", "TextSearchSite", Fu_SettingUI.TextSearchSite, "검색 사이트"),
      LT("SETTING_FORM", "TextTTSEnglish", Fu_SettingUI.TextTTSEnglish, "영어 음성 읽기 그림 폴더"),
      LT("SETTING_FORM", "ButtonSearchDefault", Fu_SettingUI.ButtonSearchDefault, "기본값"),
      LT("SETTING_FORM", "ButtonRemakeVideo", Fu_SettingUI.ButtonRemakeVideo, "카메라 다시 찾기"),
      LT("SETTING_FORM", "ButtonVideoFilter", Fu_SettingUI.ButtonVideoFilter, "카메라 설정"),
      LT("SETTING_FORM", "ButtonMenuLarger", Fu_SettingUI.ButtonMenuLarger, "크게"),
      LT("SETTING_FORM", "ButtonMenuSmaller", Fu_SettingUI.ButtonMenuSmaller, "작게"),
      LT("SETTING_FORM", "ButtonRequestRemote", Fu_SettingUI.ButtonRequestRemote, "원격 지원 요청"),
      LT("SETTING_FORM", "ButtonHelp", Fu_SettingUI.ButtonHelp, "도움말"),
      LT("SETTING_FORM", "ButtonOK", Fu_SettingUI.ButtonConfirm, "확인"),
      LT("SETTING_FORM", "ButtonApply", Fu_SettingUI.ButtonApply, "적용"),
      LT("SETTING_FORM", "ButtonCancel", Fu_SettingUI.ButtonCancel, "취소"),
      LT("SETTING_FORM", "TextOCROption", Fu_SettingUI.TextOCROption, "문자 인식 언어"),
      LT("SETTING_FORM", "TextRDOKorean", Fu_SettingUI.TextRDOKorean, "한국어"),
      LT("SETTING_FORM", "TextRDOEnglish", Fu_SettingUI.TextRDOEnglish, "영어"),
      LT("SETTING_FORM", "ButtonOCRTool", Fu_SettingUI.ButtonOCRTool, "문자 인식 설정"),
      LT("SETTING_FORM", "SelDirButtonText", Fu_SettingUI.SelDirButtonText, "새폴더"),
      LT("SETTING_FORM", "SelDirInputTitle", Fu_SettingUI.SelDirInputTitle, "폴더 만들기"),
      LT("SETTING_FORM", "SelDirQueryText", Fu_SettingUI.SelDirQueryText, "만들 폴더명을 입력해주세요"),
      LT("SETTING_FORM", "MsgInvalidCameraSet", Fu_SettingUI.MsgInvalidCameraSet,
         "카메라 설정이 미완료 되었습니다. 이대로 적용하시겠습니까?"),
      LT("SETTING_FORM", "MsgCaptionInvalidCameraSet", Fu_SettingUI.MsgCaptionInvalidCameraSet, "확인"),

      LT("VIDEO_FORM", "ChangingToRecordResolution", Fu_VideoUI.ChangingToRecordResolution,
         "설정된 녹화 해상도로 변경합니다."),
      LT("VIDEO_FORM", "ChangingToVideoResolution", Fu_VideoUI.ChangingToVideoResolution,
         "기본 해상도로 화면을 복구중입니다."),
      LT("VIDEO_FORM", "SaveAs", Fu_VideoUI.SaveAs, "파일로 녹화 동영상이 저장되었습니다."),
      LT("VIDEO_FORM", "MsgCaptionSaveAS", Fu_VideoUI.MsgCaptionSaveAS, "녹화"),

      LT("MAIN_FORM", "ButtonNaviHide", Fu_MainUI.ButtonNaviHide, "감추기"),
      LT("MAIN_FORM", "ButtonNaviShow", Fu_MainUI.ButtonNaviShow, "보이기"),
      LT("MAIN_FORM", "AutoCapWindow", Fu_MainUI.AutoCapWindow, "연속 촬영"),
      LT("MAIN_FORM", "TextAutoCaptureInterval", Fu_MainUI.TextAutoCaptureInterval, "촬영 간격"),
      LT("MAIN_FORM", "TextAutoCaptureCount", Fu_MainUI.TextAutoCaptureCount, "촬영 횟수"),
      LT("MAIN_FORM", "LabelAutoCaptureSec", Fu_MainUI.LabelAutoCaptureSec, "초"),
      LT("MAIN_FORM", "LabelAutoCapturePieces", Fu_MainUI.LabelAutoCapturePieces, "장"),
      LT("MAIN_FORM", "ButtonAutoCaptureStart", Fu_MainUI.ButtonAutoCaptureStart, "시작"),
      LT("MAIN_FORM", "ButtonAutoCapturePause", Fu_MainUI.ButtonAutoCapturePause, "일시 정지"),
      LT("MAIN_FORM", "ButtonAutoCaptureStop", Fu_MainUI.ButtonAutoCaptureStop, "중지"),
      LT("MAIN_FORM", "ButtonAutoCaptureClose", Fu_MainUI.ButtonAutoCaptureClose, "닫기"),
      LT("MAIN_FORM", "MsgCapture", Fu_MainUI.MsgCapture, "로 파일이 저장 되었습니다."),
      LT("MAIN_FORM", "MsgCaptionCapture", Fu_MainUI.MsgCaptionCapture, "캡쳐"),
      LT("MAIN_FORM", "MsgAutoCapture", Fu_MainUI.MsgAutoCapture, "회 연속 촬영이 완료되었습니다."),
      LT("MAIN_FORM", "MsgCaptionAutoCapture", Fu_MainUI.MsgCaptionAutoCapture, "연속 촬영"),
      LT("MAIN_FORM", "MsgNoneImageEditor", Fu_MainUI.MsgNoneImageEditor,
         "어떠한 이미지 에디터 실행기도 설치되지 않았습니다."),
      LT("MAIN_FORM", "MsgNoneTTSEnglish", Fu_MainUI.MsgNoneTTSEnglish,
         "OrvixTTSEnglish 프로그램이 설치되지 않았습니다."),
      LT("MAIN_FORM", "MsgCaptionNoneTTSEnglish", Fu_MainUI.MsgCaptionNoneTTSEnglish, "실행오류"),
      LT("MAIN_FORM", "MsgCaptionNoneImageEditor", Fu_MainUI.MsgCaptionNoneImageEditor, "이미지 편집"),
      LT("MAIN_FORM", "MsgChangingToBoardMode", Fu_MainUI.MsgChangingToBoardMode, "교안모드로 전환합니다."),
      LT("MAIN_FORM", "MsgRestoringToVideoMode", Fu_MainUI.MsgRestoringToVideoMode, "비디오 화면 복구 중입니다.."),

      LT("EBOOK_UI", "MsgFileExists", Fu_EBookUI.MsgFileExists,
         "같은 파일의 이름이 존재합니다. 덮어씌우기를 진행하시겠습니까?"),
      LT("EBOOK_UI", "MsgCaptionFileExists", Fu_EBookUI.MsgCaptionFileExists, "저장확인"),
      LT("EBOOK_UI", "MsgNoneEBookPath", Fu_EBookUI.MsgNoneEBookPath,
         "OrvixZoomEbook.exe 실행파일의 경로를 찾을 수 없습니다."),
      LT("EBOOK_UI", "MsgCaptionNoneEBookPath", Fu_EBookUI.MsgCaptionNoneEBookPath, "실행오류"),
      LT("EBOOK_UI", "MsgNoneFolder", Fu_EBookUI.MsgNoneFolder, "폴더가 존재하지 않습니다."),
      LT("EBOOK_UI", "MsgCaptionNoneFolder", Fu_EBookUI.MsgCaptionNoneFolder, "오류"),
      LT("EBOOK_UI", "MsgSelectFolder", Fu_EBookUI.MsgSelectFolder, "저장위치 폴더를 선택합니다."),
      LT("EBOOK_UI", "MsgDialogEbook", Fu_EBookUI.MsgDialogEbook, "이북 만들기의 형태를 선택하세요."),
      LT("EBOOK_UI", "MsgLimit", Fu_EBookUI.MsgLimit,
         "처리 가능한 %s 페이지 수를 넘어섰습니다. PDF를 만들경우 %s 페이지 이하로 제한됩니다."),
      LT("EBOOK_UI", "MsgWaitForConvert", Fu_EBookUI.MsgWaitForConvert,
         "PDF 파일로의 변환 작업을 진행하고 있습니다. 잠시만 기다려 주십시요."),
      LT("EBOOK_UI", "MsgDeniedSameFolder", Fu_EBookUI.MsgDeniedSameFolder,
         "저장 위치로 이미지 파일이 저장된 폴더는 선택할 수 없습니다."),
      LT("EBOOK_UI", "MsgCaptionDeniedSampleFolder", Fu_EBookUI.MsgCaptionDeniedSampleFolder, "저장오류"),
      LT("EBOOK_UI", "BtnSaveAsSingle", Fu_EBookUI.BtnSaveAsSingle, "한 파일로 저장"),
      LT("EBOOK_UI", "BtnSaveAsEach", Fu_EBookUI.BtnSaveAsEach, "낱장으로 저장"),
      LT("EBOOK_UI", "BtnCancel", Fu_EBookUI.BtnCancel, "취소"),

      LT("TTSATTR_UI", "SpeedCaption", Fu_TTSAttr.SpeedCaption, "속도"),
      LT("TTSATTR_UI", "VolumeCaption", Fu_TTSAttr.VolumeCaption, "음량"),
      LT("TTSATTR_UI", "PitchCaption", Fu_TTSAttr.PitchCaption, "음높이"),

      LT("ORVIXVIEWTTS", "HintOCROn", Fu_OrvixViewTTS.HintOCROn, "문자 인식 창 열기"),
      LT("ORVIXVIEWTTS", "HintOCROff", Fu_OrvixViewTTS.HintOCROff, "문자 인식 창 닫기"),
      LT("ORVIXVIEWTTS", "HintTextOn", Fu_OrvixViewTTS.HintTextOn, "텍스트 창 열기"),
      LT("ORVIXVIEWTTS", "HintTextOff", Fu_OrvixViewTTS.HintTextOff, "텍스트 창 닫기"),
      LT("ORVIXVIEWTTS", "HintOCROpen", Fu_OrvixViewTTS.HintOCROpen, "이미지 열기"),
      LT("ORVIXVIEWTTS", "HintOCRZoomIn", Fu_OrvixViewTTS.HintOCRZoomIn, "확대"),
      LT("ORVIXVIEWTTS", "HintOCRZoomOut", Fu_OrvixViewTTS.HintOCRZoomOut, "축소"),
      LT("ORVIXVIEWTTS", "HintOCRArea", Fu_OrvixViewTTS.HintOCRArea, "인식 영역 선택"),
      LT("ORVIXVIEWTTS", "HintOCRRun", Fu_OrvixViewTTS.HintOCRRun, "문자 인식 실행"),
      LT("ORVIXVIEWTTS", "HintTextOpen", Fu_OrvixViewTTS.HintTextOpen, "텍스트 열기"),
      LT("ORVIXVIEWTTS", "HintTextSave", Fu_OrvixViewTTS.HintTextSave, "텍스트 저장"),
      LT("ORVIXVIEWTTS", "HintSpeech", Fu_OrvixViewTTS.HintSpeech, "목소리 선택"),
      LT("ORVIXVIEWTTS", "HintTextPlay", Fu_OrvixViewTTS.HintTextPlay, "읽기"),
      LT("ORVIXVIEWTTS", "HintTextRepeat", Fu_OrvixViewTTS.HintTextRepeat, "반복 읽기"),
      LT("ORVIXVIEWTTS", "HintTextPause", Fu_OrvixViewTTS.HintTextPause, "일시 정지"),
      LT("ORVIXVIEWTTS", "HintTextStop", Fu_OrvixViewTTS.HintTextStop, "정지"),
      LT("ORVIXVIEWTTS", "HintTextRecord", Fu_OrvixViewTTS.HintTextRecord, "음성 파일로 저장"),
      LT("ORVIXVIEWTTS", "HintQuit", Fu_OrvixViewTTS.HintQuit, "닫기"),
      LT("ORVIXVIEWTTS", "MsgSuccess", Fu_OrvixViewTTS.MsgSuccess, "녹음이 성공적으로 저장되었습니다."),
      LT("ORVIXVIEWTTS", "MsgCaptionSuccess", Fu_OrvixViewTTS.MsgCaptionSuccess, "녹음완료"),
      LT("ORVIXVIEWTTS", "MsgFailed", Fu_OrvixViewTTS.MsgFailed, "녹음중 오류가 발생하였습니다."),
      LT("ORVIXVIEWTTS", "MsgCaptionFailed", Fu_OrvixViewTTS.MsgCaptionFailed, "녹음오류"),

      LT("OCRCONFIG_UI", "txtWindow", Fu_OCRConfig.txtWindow, "문자 인식 설정"),
      LT("OCRCONFIG_UI", "txtOriginal", Fu_OCRConfig.txtOriginal, "원본"),
      LT("OCRCONFIG_UI", "txtResult", Fu_OCRConfig.txtResult, "결과"),
      LT("OCRCONFIG_UI", "txtUseOption", Fu_OCRConfig.txtUseOption, "전처리 사용"),
      LT("OCRCONFIG_UI", "txtGroupDeskew", Fu_OCRConfig.txtGroupDeskew, "기울기 보정"),
      LT("OCRCONFIG_UI", "txtLabelDeskew", Fu_OCRConfig.txtLabelDeskew, "원본의 기울기는 %5.1f도 입니다"),
      LT("OCRCONFIG_UI", "txtCheckDeskew", Fu_OCRConfig.txtCheckDeskew, "기울기 보정 사용"),
      LT("OCRCONFIG_UI", "txtLabelRotate", Fu_OCRConfig.txtLabelRotate, "회전 각도"),
      LT("OCRCONFIG_UI", "txtGroupDespeckle", Fu_OCRConfig.txtGroupDespeckle, "잡티 제거"),
      LT("OCRCONFIG_UI", "txtLabelDialte", Fu_OCRConfig.txtLabelDialte, "팽창 크기"),
      LT("OCRCONFIG_UI", "txtLabelMinPixel", Fu_OCRConfig.txtLabelMinPixel, "최소 픽셀 수"),
      LT("OCRCONFIG_UI", "txtGroupEtc", Fu_OCRConfig.txtGroupEtc, "기타"),
      LT("OCRCONFIG_UI", "txtCheckGreyscale", Fu_OCRConfig.txtCheckGreyscale, "흑백으로 변환"),
      LT("OCRCONFIG_UI", "txtCheckRemoveLines", Fu_OCRConfig.txtCheckRemoveLines, "선 지우기"),
      LT("OCRCONFIG_UI", "txtButtonApply", Fu_OCRConfig.txtButtonApply, "적용"),
      LT("OCRCONFIG_UI", "txtButtonOk", Fu_OCRConfig.txtButtonOk, "확인"),
      LT("OCRCONFIG_UI", "txtButtonClose", Fu_OCRConfig.txtButtonClose, "닫기"),
      LT("OCRCONFIG_UI", "txtPS", Fu_OCRConfig.txtPS, "※ 선 지우기와 잡티 제거는 흑백 이미지에서만 동작합니다."),
  };
  // Returned by reference to the one static table.
  return texts;
}

#undef LT

namespace {

// The conversions of every printf placeholder in s ("%%" aside), or false
// when s holds a '%' that is no complete, bounded placeholder.
bool Placeholders(const QString& s, QString& conversions) {
  // Cleared first so that the list holds only conversions found in s.
  conversions.clear();
  // Example: "%5.1f" yields "f", "%s and %s" yields "ss", and "100%%" yields nothing but is valid.
  // "%100d", "%.123f", "%ld", "%*d" and a trailing '%' are all refused.
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != u'%') continue;
    // A '%' as the last character is an incomplete placeholder.
    if (++i >= s.size()) return false;
    // An escaped "%%" adds no conversion; the loop's increment then steps past the second '%'.
    if (s[i] == u'%') continue;
    while (i < s.size() && QStringLiteral("-+ #0").contains(s[i])) ++i;
    // Only ASCII digits count toward the width. Any other Unicode digit ends the width and is then
    // refused as a conversion.
    int digits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) ++i, ++digits;
    // A precision is optional, and a bare '.' with no digits is accepted.
    if (i < s.size() && s[i] == u'.') {
      ++i;
      int precision = 0;
      while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) ++i, ++precision;
      // Precision is bounded the same way as width, to at most two digits.
      if (precision > 2) return false;
    }
    // Huge widths would make a caller build huge texts.
    if (digits > 2 || i >= s.size()) return false;
    // Length modifiers and star widths are not in this set, so a text using them is refused as a
    // whole.
    if (!QStringLiteral("diouxXeEfgGcs").contains(s[i])) return false;
    // Conversions are recorded in order, so "%s %d" and "%d %s" give different lists.
    conversions += s[i];
  }
  return true;
}

// SpeechCount: decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives 3.
int ParseCount(const QString& text) {
  // Surrounding whitespace is ignored before the prefix test.
  const QString t = text.trimmed();
  bool ok = false;
  qlonglong v = 0;
  QString hex;
  if (t.startsWith(u'$'))
    hex = t.mid(1);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    hex = t.mid(2);
  // hex is non-null only when one of the prefixes was found; otherwise the text is read as
  // decimal.
  if (!hex.isNull()) {
    // Every character after the prefix must be a hex digit, so a sign or a space, as in "$-1" or
    // "0x 10", gives the default.
    for (QChar c : hex)
      if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return SpeechDefaultCount;
    // Example: "$1F" gives 31 and "0x10" gives 16. A remainder that will not convert, such as an
    // empty one, gives the default.
    v = hex.toLongLong(&ok, 16);
  } else {
    // Decimal accepts a sign, so "-2" gives -2, which LoadINI treats as no voices at all.
    v = t.toLongLong(&ok, 10);
  }
  // A value outside the 32-bit int range, such as 99999999999, also gives the default.
  if (!ok || v < INT32_MIN || v > INT32_MAX) return SpeechDefaultCount;
  return static_cast<int>(v);
}

}  // namespace

// True only when both texts are well formed and list the same conversions in the same order.
// Flags, widths and precisions may differ, so "%5.1f" matches "%.2f".
bool TLanguage::SamePlaceholders(const QString& text, const QString& pattern) {
  QString a, b;
  return Placeholders(text, a) && Placeholders(pattern, b) && a == b;
}

// AppPath is joined to the file name without adding a separator.
TLanguage::TLanguage() : TLanguage(AppPath + QStringLiteral("Language.ini")) {}

// Loading runs inside the constructor and its result is dropped. A failed load leaves the default
// in every field it had not read yet.
TLanguage::TLanguage(const QString& AFileName) : FFileName(AFileName) { LoadINI(); }

TLanguage::~TLanguage() = default;

void TLanguage::SetDefaults() {
  // Defaults are stored as UTF-8 byte strings and decoded here.
  for (const TLanguageText& t : Texts()) t.Field(*this) = QString::fromUtf8(t.Default);
  // Capture_Open has no table entry, so it is cleared here and LoadINI never fills it.
  FHint_View.Capture_Open.clear();
  Fu_OrvixViewTTS.SpeechCount = SpeechDefaultCount;
  // Each voice slot starts out with the built-in name at the same index.
  for (size_t i = 0; i < Fu_OrvixViewTTS.SpeechIndex.size(); ++i)
    Fu_OrvixViewTTS.SpeechIndex[i] = TtsVoiceNames[i];
}

bool TLanguage::LoadINI() {
  // Resetting first means that a key missing from the file, or a load cut short by an exception,
  // still leaves a defined text in every field.
  SetDefaults();
  try {
    const platform::IniFile ini(FFileName);
    for (const TLanguageText& t : Texts()) {
      const QString def = QString::fromUtf8(t.Default);
      // The default also serves as the fallback when the key is missing.
      QString value = ini.ReadString(QLatin1String(t.Section), QLatin1String(t.Key), def);
      // Only texts whose default contains '%' are checked. With the default "%s ... %s", for
      // example, a translation holding "%d", or only one "%s", is dropped in favour of the
      // default, so the stored text keeps the default's conversions.
      if (def.contains(u'%') && !SamePlaceholders(value, def)) value = def;
      t.Field(*this) = value;
    }
    Tu_OrvixViewTTS& tts = Fu_OrvixViewTTS;
    // Without the key the count is the default; with it, ParseCount decides.
    tts.SpeechCount = ini.ValueExists(QLatin1String(SpeechSection), QLatin1String(SpeechCountKey))
                          ? ParseCount(ini.ReadString(QLatin1String(SpeechSection), QLatin1String(SpeechCountKey),
                                                      QString()))
                          : SpeechDefaultCount;
    // Only three voices exist; a larger count reads no further entries.
    for (int i = 0; i < static_cast<int>(tts.SpeechIndex.size()); ++i) {
      // Slots below the count read SpeechIndex0, SpeechIndex1 and so on, each defaulting to the
      // built-in name; slots at or above the count are emptied. A count of 0 or less empties every
      // slot.
      if (i < tts.SpeechCount)
        tts.SpeechIndex[i] = ini.ReadString(QLatin1String(SpeechSection), QStringLiteral("SpeechIndex%1").arg(i),
                                            TtsVoiceNames[i]);
      else
        tts.SpeechIndex[i].clear();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLanguage::SaveINI() {
  try {
    platform::IniFile ini(FFileName);
    QSet<QString> written;
    for (const TLanguageText& t : Texts()) {
      // Section and key are joined by a newline and upper-cased, so pairs that differ only in
      // letter case count as one.
      const QString id = (QLatin1String(t.Section) + u'\n' + QLatin1String(t.Key)).toUpper();
      // A repeated pair is skipped, so the first table entry for that pair decides the saved text.
      if (written.contains(id)) continue;
      written.insert(id);
      ini.WriteString(QLatin1String(t.Section), QLatin1String(t.Key), t.Field(*this));
    }
    const Tu_OrvixViewTTS& tts = Fu_OrvixViewTTS;
    // The count is saved as held, even when it is larger than the number of slots.
    ini.WriteInteger(QLatin1String(SpeechSection), QLatin1String(SpeechCountKey), tts.SpeechCount);
    // Only slots below both the count and the slot total are written; with a count of 0 or less,
    // no SpeechIndex key is written.
    for (int i = 0; i < static_cast<int>(tts.SpeechIndex.size()) && i < tts.SpeechCount; ++i)
      ini.WriteString(QLatin1String(SpeechSection), QStringLiteral("SpeechIndex%1").arg(i), tts.SpeechIndex[i]);
    // A failure here, like any other std::exception, makes SaveINI return false.
    ini.UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void u_Language_Init() {
  // The earlier instance is deleted first, so a second call reloads the file without leaking the
  // first object.
  delete LanguageTexts;
  LanguageTexts = new TLanguage();
}

void u_Language_Fini() {
  // The pointer is reset so that code running after shutdown finds no texts.
  delete LanguageTexts;
  LanguageTexts = nullptr;
}
