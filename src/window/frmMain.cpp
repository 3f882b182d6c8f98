#include "frmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccessibleNames.h"
#include "CommandKeys.h"
#include "CompileTarget.h"
#include "EntryWidth.h"
#include "FormDraft.h"
#include "FormFields.h"
#include "FormFont.h"
#include "FrameStyle.h"
#include "InputDialog.h"
#include "LinkPicture.h"
#include "ListBox.h"
#include "LocalDate.h"
#include "MapText.h"
#include "MapTextFile.h"
#include "MapTextPreview.h"
#include "Messages.h"
#include "MultiLineText.h"
#include "NativePath.h"
#include "OpenFileDialog.h"
#include "OpenInPieces.h"
#include "QuilloryConfig.h"
#include "ReadMapTextFile.h"
#include "ReadableColour.h"
#include "SaveFileDialog.h"
#include "ShellExecuteStuff.h"
#include "SingleLineText.h"
#include "TabControl.h"
#include "TwipsLayout.h"

namespace quillory {

namespace {

const QColor kDarkRed(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kPurple(128, 0, 128);
const QColor kBurntOrange(192, 64, 0);
const QColor kHintBackground(224, 224, 224);
// The colour a label has in the design; FollowPalette sets the one it shows.
constexpr char kDesignColour[] = "designColour";

QString FromText(const Text& text) { return QString::fromStdU16String(text); }

Text ToText(const QString& text) { return text.toStdU16String(); }

// The sizes a title bar and a task bar show, in device pixels on a screen of `ratio` device pixels
// per logical pixel. Menus and launchers take the large ones from the installed icon theme;
// reading the 128 and 256 pixel pictures at scale 1 would cost more start-up time than all the
// others together, so the 128 pixel one comes in only where a 64 pixel icon needs it.
QIcon ProgramIcon(qreal ratio) {
  QIcon icon;
  QList<const char*> sizes = {"-16", "-24", "-32", "-48", "-64"};
  if (ratio > 1) sizes << "-128";
  for (const char* size : sizes) {
    const QString file = QStringLiteral(":/quillory/icon%1.png").arg(QLatin1String(size));
    // Read as PNG, as they are: left to guess the format, Qt would load every image plugin.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    if (const QImage image = reader.read(); !image.isNull())
      icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// The About picture `name` for a screen of `ratio` device pixels per logical pixel: drawn at twice
// its size in the window wherever one logical pixel takes more than one device pixel, so it is
// scaled down (sharp) rather than up (soft).
QPixmap AboutPicture(const QString& name, qreal ratio) {
  if (ratio > 1) {
    QPixmap sharp(QStringLiteral(":/quillory/%1@2x.png").arg(name));
    if (!sharp.isNull()) {
      sharp.setDevicePixelRatio(2);
      return sharp;
    }
  }
  return QPixmap(QStringLiteral(":/quillory/%1.png").arg(name));
}

// Names the control and puts it where the window layout says; a control without a size there is
// sized to its text.
void Place(QWidget* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  const Placement& placement = PlacementOf(name);
  const QRect rect = PixelRect(placement);
  if (rect.isEmpty()) {
    control->adjustSize();
    control->move(rect.topLeft());
  } else {
    control->setGeometry(rect);
  }
}

template <typename Control>
Control* Make(QWidget* parent, const char* name) {
  auto* control = new Control(parent);
  Place(control, name);
  return control;
}

void SetTextColour(QWidget* control, const QColor& colour) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, colour);
  control->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption,
                  const QColor& colour = {}, const QString& tooltip = {}) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  if (colour.isValid()) label->setProperty(kDesignColour, colour);
  label->setToolTip(tooltip);
  Place(label, name);
  return label;
}

// A label whose text wraps at word boundaries within its box, from the top.
QLabel* MakeParagraph(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, name);
  return label;
}

// The picture itself is read by LoadAboutPictures.
template <typename Picture = QLabel>
Picture* MakePicture(QWidget* parent, const char* name) {
  auto* picture = Make<Picture>(parent, name);
  picture->setScaledContents(true);
  return picture;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setStyle(FrameStyle::Shared());
  Place(frame, name);
  return frame;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const QString& tooltip = {}) {
  auto* box = Make<QLineEdit>(parent, name);
  SetUpSingleLineBox(*box);
  box->setToolTip(tooltip);
  return box;
}

QPlainTextEdit* MakeMultiLineBox(QWidget* parent, const char* name, const QString& tooltip) {
  auto* box = Make<QPlainTextEdit>(parent, name);
  SetUpMultiLineBox(*box);
  box->setToolTip(tooltip);
  return box;
}

// An editable choice box whose value is its text as typed: no completion from the choices, and
// Enter adds nothing to them.
QComboBox* MakeChoiceBox(QWidget* parent, const char* name, const std::vector<Text>& choices,
                         const QString& tooltip = {}) {
  auto* box = Make<QComboBox>(parent, name);
  // A box made editable builds a completer of its own, unless its field already has one: all the
  // boxes share one instead, which none of them then uses.
  static QPointer<QCompleter> unused;
  if (!unused) unused = new QCompleter(qApp);
  auto* field = new QLineEdit(box);
  field->setCompleter(unused);
  field->setPalette(box->palette());
  box->setLineEdit(field);
  SetUpSingleLineBox(*box->lineEdit());
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const Text& choice : choices) box->addItem(FromText(choice));
  box->setCurrentIndex(-1);
  box->setToolTip(tooltip);
  return box;
}

ListBox* MakeListBox(QWidget* parent, const char* name) { return Make<ListBox>(parent, name); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& tooltip = {}) {
  auto* button = new QPushButton(caption, parent);
  button->setToolTip(tooltip);
  // Enter on a focused button clicks it, as Space does.
  button->setAutoDefault(true);
  Place(button, name);
  return button;
}

// The entries of `list` as it holds them: each shares its text with its entry.
QStringList EntryTexts(const QListWidget& list) {
  QStringList entries;
  entries.reserve(list.count());
  for (int i = 0; i < list.count(); ++i) entries.append(list.item(i)->text());
  return entries;
}

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::u16string_view EntryAt(const void* list, std::size_t i) {
  return View((*static_cast<const QStringList*>(list))[static_cast<qsizetype>(i)]);
}

EntryViews Views(const QStringList& list) {
  return {&list, static_cast<std::size_t>(list.size()), &EntryAt};
}

// Whether `entries` are `texts`, one for one.
bool SameEntries(const EntryList& entries, const QStringList& texts) {
  if (entries.size() != static_cast<std::size_t>(texts.size())) return false;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (std::u16string_view(entries[i]) != View(texts[static_cast<qsizetype>(i)])) return false;
  return true;
}

EntryList Entries(const QListWidget& list) {
  EntryList entries;
  entries.reserve(static_cast<std::size_t>(list.count()));
  for (int i = 0; i < list.count(); ++i) entries.push_back(ToText(list.item(i)->text()));
  return entries;
}

// For a file written in UTF-8, where only a lone half of a surrogate pair can be replaced.
QString ReplacedInUtf8Message(const QString& path, const std::vector<char32_t>& replaced) {
  return QStringLiteral(
             "The map text file \"%1\" was written, but these halves of surrogate pairs stand "
             "alone, which no encoding can hold, so each of them was written as U+FFFD:\n")
             .arg(path) +
         ReplacedCharacterLines(replaced, QString());
}

QString ReplacedCharactersMessage(const QString& path, const std::vector<char32_t>& replaced) {
  return QStringLiteral(
             "The map text file \"%1\" was written, but the file's code page cannot "
             "hold these characters, so each of them was written as '?':\n")
             .arg(path) +
         ReplacedCharacterLines(replaced, QString());
}

QString MovedToNotesMessage(const QString& path, const ReadReport& report) {
  const std::size_t lines = report.movedLineCount;
  QString message =
      QStringLiteral(
          "%1 of \"%2\" matched no field of the form, so %3 been added at the end of "
          "the notes.")
          .arg(lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines),
               QDir::toNativeSeparators(path),
               lines == 1 ? QStringLiteral("it has") : QStringLiteral("they have"));
  // The first few, each with its line number and cut to a line of the box.
  constexpr std::size_t kShown = 8;
  constexpr qsizetype kLongest = 100;
  message += QLatin1Char('\n');
  for (std::size_t i = 0; i < report.linesMovedToNotes.size() && i < kShown; ++i) {
    QString text = FromText(report.linesMovedToNotes[i]);
    if (text.size() > kLongest) text = text.left(kLongest - 1) + QChar(0x2026);
    message += QStringLiteral("\nline %1: ").arg(report.movedLineNumbers[i]) + text;
  }
  if (lines > kShown) message += QStringLiteral("\n... and %1 more").arg(lines - kShown);
  return message;
}

// The one local file a drag carries, if it carries exactly one.
std::optional<QString> DraggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = mime->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
#ifdef _WIN32
  return urls.front().toLocalFile();
#else
  // The address carries the name's bytes percent-encoded; every one of them is kept.
  return PathFromNative(
      QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()));
#endif
}

// A map, or a package of maps, by the endings the games give them.
bool IsMapFile(const QString& path) {
  static const QStringList endings = {
      QStringLiteral("bsp"), QStringLiteral("map"), QStringLiteral("wad"),
      QStringLiteral("pk3"), QStringLiteral("pk4"), QStringLiteral("pak"),
      QStringLiteral("grp"), QStringLiteral("unr"), QStringLiteral("zip")};
  return endings.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

// The map's file name with .txt in place of its suffix: "castle.bsp" gives "castle.txt". Only
// the name is taken, never a folder typed before it.
QString TextFileNameFor(const QString& mapFileName) {
  QString name = FromText(TrimSpaces(ToText(mapFileName)));
  name = name.mid(
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) name.truncate(dot);
  return name.isEmpty() ? QString() : name + QStringLiteral(".txt");
}

// "Wrote castle.txt, 2,143 bytes, 14:02": the size grouped as the user's locale groups numbers.
QString WroteHint(const QString& path, qint64 bytes) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return QStringLiteral("Wrote %1, %2 bytes, %3")
      .arg(QFileInfo(path).fileName(), locale.toString(bytes),
           QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

// A form no longer needed can be many megabytes: it is given back on a thread of its own.
void FreeInBackground(std::optional<MapInfo>& form) {
  if (!form) return;
  try {
    std::thread([old = std::move(*form)] {}).detach();
  } catch (const std::system_error&) {
  }
  form.reset();
}

// The same for the text of controls that a compile took.
void FreeInBackground(frmMain::HeldText& held) {
  try {
    std::thread([old = std::move(held)] {}).detach();
  } catch (const std::system_error&) {
  }
  held = frmMain::HeldText();
}

void SetChoiceText(QComboBox* box, const Text& text) {
  // No current choice, so that picking a suggestion afterwards always sets its text.
  box->setCurrentIndex(-1);
  box->setEditText(FromText(text));
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("QRY -- Quillory"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  setFixedSize(PixelRect(PlacementOf("frmMain")).size());
  // Centred before it is shown, so the window is made where it stays.
  setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));

  SSTab1 = new TabControl(PixelsFromTwips(TabStripHeightTwips), this);
  Place(SSTab1, "SSTab1");
  BuildAuthorTab(SSTab1->AddTab(QStringLiteral("Author/Map Information")));
  // Filled by BuildHiddenTabs.
  SSTab1->AddTab(QStringLiteral("Technical Information"));
  SSTab1->AddTab(QStringLiteral("Notes and Legal stuff"));
  SSTab1->AddTab(QStringLiteral("About"));
  SSTab1->setCurrentIndex(0);

  BuildCommandButtons();
  FollowPalette();
  connect(SSTab1, &TabControl::currentChanged, this, &frmMain::BuildHiddenTabs);
  qApp->installEventFilter(this);

  // Counted from the first change not yet in the draft, so that steady typing is kept too; a
  // second is left for the write within the two seconds a draft may lag behind.
  draftTimer_.setSingleShot(true);
  draftTimer_.setInterval(1000);
  connect(&draftTimer_, &QTimer::timeout, this, &frmMain::SaveDraft);
}

frmMain::~frmMain() {
  if (draft_) SaveDraft();
  // The controls are deleted after this: a list emptied on its way out is no edit.
  if (hiddenTabsBuilt_)
    for (ListBox* list : {List1, List2, List3}) list->model()->disconnect(this);
}

void frmMain::BuildHiddenTabs() {
  if (hiddenTabsBuilt_) return;
  hiddenTabsBuilt_ = true;
  qApp->removeEventFilter(this);
  BuildTechnicalTab(SSTab1->page(1));
  BuildNotesTab(SSTab1->page(2));
  BuildAboutTab(SSTab1->page(3));
  // Controls made on a page already in front show now, as they would have with the page.
  QWidget* const front = SSTab1->page(SSTab1->currentIndex());
  for (QWidget* control : front->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (front->isVisible() && !control->testAttribute(Qt::WA_WState_ExplicitShowHide))
      control->show();
  // The command buttons were made before these tabs: Tab reaches them after the tabs' controls.
  QWidget* previous = Image3;
  for (QWidget* button :
       std::initializer_list<QWidget*>{Command2, Command3, cmdSave, chkDisplay, Command1}) {
    setTabOrder(previous, button);
    previous = button;
  }
  // The title bar's and task bar's icon: not a part of the first paint either.
  setWindowIcon(ProgramIcon(devicePixelRatioF()));
  ConnectHandlers();
  ConnectKeyboard();
  NameControls();
  setAcceptDrops(true);
  FollowPalette();
  if (front == Image1->parentWidget()) LoadAboutPictures();
}

void frmMain::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) FollowPalette();
  QWidget::changeEvent(event);
}

void frmMain::FollowPalette() {
  const QPalette& window = palette();
  // The labels stand on the tab control's pane, which a style may paint apart from the window.
  const QColor page = window.color(QPalette::Window);
  const QColor pane = SSTab1->PaneColour(window);
  for (QLabel* label : findChildren<QLabel*>()) {
    const QVariant design = label->property(kDesignColour);
    if (design.isValid()) SetTextColour(label, ReadableOn(design.value<QColor>(), {page, pane}));
  }
  if (!hiddenTabsBuilt_) return;
  QPalette hint = lblOver->palette();
  hint.setColor(QPalette::Window, IsDark(page) ? page : kHintBackground);
  hint.setColor(QPalette::WindowText, window.color(QPalette::WindowText));
  lblOver->setPalette(hint);
}

void frmMain::BuildAuthorTab(QWidget* page) {
  Frame1 = MakeFrame(page, "Frame1", QStringLiteral("Misc. map info (Title, Filename, etc.)"));
  Label1 = MakeLabel(Frame1, "Label1", QStringLiteral("Map Title:"), kDarkRed,
                     QStringLiteral("Title of your map"));
  txtMisc[0] = MakeTextBox(Frame1, "txtMisc_0");
  Label2 = MakeLabel(Frame1, "Label2", QStringLiteral("Map Filename:"), kDarkRed,
                     QStringLiteral("Map filename (ie. yourmap.bsp)"));
  txtMisc[1] = MakeTextBox(Frame1, "txtMisc_1");
  Label3 = MakeLabel(Frame1, "Label3", QStringLiteral("Author name:"), kNavy,
                     QStringLiteral("Name of the person who built map"));
  txtMisc[2] = MakeTextBox(Frame1, "txtMisc_2");
  Label4 = MakeLabel(Frame1, "Label4", QStringLiteral("Author email:"), kNavy,
                     QStringLiteral("E-mail address of author (ie. yourname@example.com)"));
  txtMisc[3] = MakeTextBox(Frame1, "txtMisc_3");
  Label16 =
      MakeLabel(Frame1, "Label16", QStringLiteral("Author URL:"), kNavy,
                QStringLiteral("Author's web-address (ie. http://www.example.com/~yourname/)"));
  txtMisc[4] = MakeTextBox(Frame1, "txtMisc_4");
  Label5 = MakeLabel(Frame1, "Label5", QStringLiteral("Description:"), kDarkRed,
                     QStringLiteral("Describe your map here"));
  txtDesc = MakeMultiLineBox(Frame1, "txtDesc", {});

  Frame2 = MakeFrame(page, "Frame2", QStringLiteral("Credits"));
  List1 = MakeListBox(Frame2, "List1");
  Command5 =
      MakeButton(Frame2, "Command5", QStringLiteral("Add..."), QStringLiteral("Add a credit"));
  cmdDel = MakeButton(Frame2, "cmdDel", QStringLiteral("Remove"),
                      QStringLiteral("Remove selected credit(s)"));
  // Named before the tab is first painted (see NameControls).
  const std::pair<QLabel*, QWidget*> labelled[] = {{Label1, txtMisc[0]},  {Label2, txtMisc[1]},
                                                   {Label3, txtMisc[2]},  {Label4, txtMisc[3]},
                                                   {Label16, txtMisc[4]}, {Label5, txtDesc}};
  for (const auto& [label, field] : labelled) NameByLabel(label, field);
}

void frmMain::BuildTechnicalTab(QWidget* page) {
  Frame3 = MakeFrame(page, "Frame3", QStringLiteral("Play Information"));
  Label6 = MakeLabel(Frame3, "Label6", QStringLiteral("Single Player?"), kPurple);
  cboSPlayer = MakeChoiceBox(Frame3, "cboSPlayer", YesNoChoices(),
                             QStringLiteral("Can the map be used for Signle Player?"));
  Label7 = MakeLabel(Frame3, "Label7", QStringLiteral("Cooperative?"), kPurple);
  cboCoop = MakeChoiceBox(Frame3, "cboCoop", YesNoChoices(),
                          QStringLiteral("Can the map be used for co-op games?"));
  Label8 = MakeLabel(Frame3, "Label8", QStringLiteral("Deathmatch?"), kPurple);
  cboDM = MakeChoiceBox(Frame3, "cboDM", YesNoChoices(),
                        QStringLiteral("Can the map be used for deathmatch?"));
  Label22 = MakeLabel(Frame3, "Label22", QStringLiteral("Bot Match?"), kPurple);
  cboBot = MakeChoiceBox(Frame3, "cboBot", YesNoChoices(),
                         QStringLiteral("Can the map be used for bot maches?"));
  Label9 = MakeLabel(Frame3, "Label9", QStringLiteral("New Sounds?"), kPurple);
  cboSounds = MakeChoiceBox(Frame3, "cboSounds", YesNoChoices(),
                            QStringLiteral("Does this map contain new sounds?"));
  Label10 = MakeLabel(Frame3, "Label10", QStringLiteral("New Graphics?"), kPurple);
  cboGraphics = MakeChoiceBox(Frame3, "cboGraphics", YesNoChoices(),
                              QStringLiteral("Does this map contain new graphics?"));
  Label17 = MakeLabel(Frame3, "Label17", QStringLiteral("Max # players:"), kPurple);
  txtMax =
      MakeTextBox(Frame3, "txtMax", QStringLiteral("Maximum number of players the map can handle"));

  Frame4 = MakeFrame(page, "Frame4", QStringLiteral("Construction"));
  Label15 = MakeLabel(Frame4, "Label15", QStringLiteral("Base map:"), kBurntOrange,
                      QStringLiteral("Map which you started building from"));
  txtConst[0] = MakeTextBox(Frame4, "txtConst_0");
  Label14 = MakeLabel(Frame4, "Label14", QStringLiteral("Editors Used:"), kBurntOrange,
                      QStringLiteral("Map-Editor used to make this map"));
  txtConst[1] = MakeTextBox(Frame4, "txtConst_1");
  Label12 = MakeLabel(Frame4, "Label12", QStringLiteral("Build Time:"), kBurntOrange,
                      QStringLiteral("Time it took to build map"));
  txtConst[2] = MakeTextBox(Frame4, "txtConst_2");
  Label11 = MakeLabel(Frame4, "Label11", QStringLiteral("Compile Time:"), kBurntOrange,
                      QStringLiteral("Time it took to compile the map"));
  txtConst[3] = MakeTextBox(Frame4, "txtConst_3");
  const QString machineTip =
      QStringLiteral("Compile machine statistics (ie. Pentium 200 MMX, 32 megs of RAM)");
  Label18 =
      MakeLabel(Frame4, "Label18", QStringLiteral("Compile Machine:"), kBurntOrange, machineTip);
  txtConst[4] = MakeTextBox(Frame4, "txtConst_4", machineTip);
  Label13 = MakeLabel(Frame4, "Label13", QStringLiteral("Intended Game:"), kBurntOrange);
  cboIntended = MakeChoiceBox(Frame4, "cboIntended", IntendedGameChoices());
  Label23 = MakeLabel(Frame4, "Label23", QStringLiteral("Intended MOD:"), kBurntOrange,
                      QStringLiteral("The modification this map was made for"));
  cboMod = MakeChoiceBox(Frame4, "cboMod", IntendedModChoices());

  Frame5 = MakeFrame(page, "Frame5", QStringLiteral("Known Bugs..."));
  List2 = MakeListBox(Frame5, "List2");
  Command6 =
      MakeButton(Frame5, "Command6", QStringLiteral("Add..."), QStringLiteral("Add a 'Known Bug'"));
  Command7 = MakeButton(Frame5, "Command7", QStringLiteral("Remove"),
                        QStringLiteral("Remove selected 'known bug(s)'"));
}

void frmMain::BuildNotesTab(QWidget* page) {
  Frame6 = MakeFrame(page, "Frame6", QStringLiteral("Notes"));
  txtNotes = MakeMultiLineBox(
      Frame6, "txtNotes",
      QStringLiteral("Additional information which you want to include with this text file"));

  Frame7 = MakeFrame(page, "Frame7", QStringLiteral("Legal Stuff"));
  txtLegal = MakeMultiLineBox(
      Frame7, "txtLegal",
      QStringLiteral(
          "Enter any disclaimer, permissions, or copyrights you want to add to the text file"));
  txtLegal->setPlainText(FromText(DefaultLegalText()));

  Frame8 = MakeFrame(page, "Frame8", QStringLiteral("Other maps by you"));
  List3 = MakeListBox(Frame8, "List3");
  Command4 = MakeButton(Frame8, "Command4", QStringLiteral("Add..."),
                        QStringLiteral("Add a 'map made by you'"));
  Command8 = MakeButton(Frame8, "Command8", QStringLiteral("Remove"),
                        QStringLiteral("Remove a 'map made by you'"));
}

void frmMain::BuildAboutTab(QWidget* page) {
  Image1 = MakePicture(page, "Image1");
  // On the picture, which shows through around the text.
  lblversion = Make<QLabel>(page, "lblversion");
  lblversion->setText(QStringLiteral("v") + FromText(VersionText()));
  lblversion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblversion->setFont([] {
    QFont font = FormFont(QStringLiteral("Trebuchet MS"), 9.75);
    font.setBold(true);
    return font;
  }());
  SetTextColour(lblversion, kDarkRed);

  Label19 = MakeLabel(page, "Label19",
                      QStringLiteral("Well, this one is for all you mappers out there !:)."));
  Label20 = MakeParagraph(
      page, "Label20",
      QStringLiteral("If you have any suggestions or bug reports, please e-mail me or visit the "
                     "Corvale webpage (messageboard) and post your thoughts/opinions."));
  Label21 = MakeParagraph(
      page, "Label21",
      QStringLiteral("When typing in the \"Notes\", \"Legal Stuff\", and \"Description\" fields, "
                     "you must press 'Enter' in order to get to a new line.  Make sure you don't "
                     "type too much on one line, cause it can get rather long :)"));

  Image2 = MakePicture<LinkPicture>(page, "Image2");
  lblOver = Make<QLabel>(page, "lblOver");
  lblOver->setTextFormat(Qt::PlainText);
  lblOver->setAlignment(Qt::AlignCenter);
  lblOver->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblOver->setFont(FormFont(QStringLiteral("Verdana"), 9));
  lblOver->setAutoFillBackground(true);
  Image3 = MakePicture<LinkPicture>(page, "Image3");

  lblKeys = MakeParagraph(
      page, "lblKeys",
      QStringLiteral("%1 opens a map text file, as a drop on the window does. %2 compiles, %3 "
                     "compiles as a new file, %4 previews it, %5 exits. "
                     "Right-click the window for its commands.")
          .arg(CommandKeys::KeyText(CommandKeys::OpenKey()),
               CommandKeys::KeyText(CommandKeys::SaveKey()),
               CommandKeys::KeyText(CommandKeys::SaveAsKey()),
               CommandKeys::KeyText(CommandKeys::PreviewKey()),
               CommandKeys::KeyText(CommandKeys::QuitKey())));

  Label24 = MakeParagraph(
      page, "Label24", QStringLiteral("Thanks to the Quillory art team for the program's icon."));
}

void frmMain::BuildCommandButtons() {
  Command2 = MakeButton(this, "Command2", QStringLiteral("&New"),
                        QStringLiteral("Create a new map text file"));
  // The tooltips name the keys, so that they can be found from the window alone.
  const auto withKey = [](const char* tip, const QKeySequence& key) {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(tip), CommandKeys::KeyText(key));
  };
  Command3 = MakeButton(this, "Command3", QStringLiteral("&Compile As..."),
                        withKey("Compile into a new file", CommandKeys::SaveAsKey()));
  cmdSave = MakeButton(this, "cmdSave", QStringLiteral("Compile"),
                       withKey("Compile as the last filename", CommandKeys::SaveKey()));
  cmdSave->setEnabled(false);
  chkDisplay = new QCheckBox(QStringLiteral("Display text file"), this);
  chkDisplay->setToolTip(QStringLiteral("Display the text file after compiling it"));
  Place(chkDisplay, "chkDisplay");
  Command1 = MakeButton(this, "Command1", QStringLiteral("E&xit"),
                        withKey("End the program", CommandKeys::QuitKey()));
  lblHint = Make<QLabel>(this, "lblHint");
  lblHint->setTextFormat(Qt::PlainText);
}

// Every control with a behaviour of its own is connected here.
void frmMain::ConnectHandlers() {
  connect(SSTab1, &TabControl::currentChanged, this, [this](int index) {
    if (SSTab1->page(index) == Image1->parentWidget()) LoadAboutPictures();
  });
  connect(Command3, &QPushButton::clicked, this, &frmMain::CompileAs);
  connect(cmdSave, &QPushButton::clicked, this, &frmMain::CompileToLastFile);

  struct EntryListCommands {
    ListBox* list;
    QPushButton* add;
    QPushButton* remove;
    QString prompt;
    QString title;
  };
  const EntryListCommands entryLists[] = {
      {List1, Command5, cmdDel, QStringLiteral("Please enter someone which you wish to credit."),
       QStringLiteral("Enter a credit")},
      {List2, Command6, Command7, QStringLiteral("Please enter the known bug with this map."),
       QStringLiteral("Enter a known bug")},
      {List3, Command4, Command8,
       QStringLiteral("Please enter any other maps which you have made."),
       QStringLiteral("Enter other maps")},
  };
  for (const EntryListCommands& c : entryLists) {
    connect(c.add, &QPushButton::clicked, this, [this, c] { AddEntry(c.list, c.prompt, c.title); });
    connect(c.remove, &QPushButton::clicked, this, [this, c] { RemoveSelectedEntries(c.list); });
  }

  connect(Command2, &QPushButton::clicked, this, [this] {
    if (!KeepFormAside(QStringLiteral("New"))) return;
    LetFormGo(QStringLiteral("New"));
    filling_ = true;
    ClearForm();
    filling_ = false;
    target_.newMap = !target_.path.isEmpty();
    target_.nameFromMapFile = true;
    Settled(Snapshot());
  });
  commandKeys_ = new CommandKeys(
      this, {.open = [this] { OpenWithDialog(); },
             .save = [this] { (cmdSave->isEnabled() ? cmdSave : Command3)->click(); },
             .compileAs = [this] { Command3->click(); },
             .compile = [this] { cmdSave->click(); },
             .compileIsOn = [this] { return cmdSave->isEnabled(); },
             .preview = [this] { ShowPreview(); },
             .about = [this] { SSTab1->setCurrentIndex(3); },
             .exit = [this] { Command1->click(); }});
  // The text boxes take drops of their own; a file dropped on one of them is opened all the same.
  installEventFilter(this);
  for (QWidget* control : findChildren<QWidget*>())
    if (control->acceptDrops()) control->installEventFilter(this);
  // Nothing is asked on the way out; the draft keeps what no file has.
  connect(Command1, &QPushButton::clicked, this, [this] {
    SaveDraft();
    QCoreApplication::quit();
  });
  // Every edit of a field, by the user or by a paste or a drop.
  for (QLineEdit* box : findChildren<QLineEdit*>())
    connect(box, &QLineEdit::textChanged, this, &frmMain::FormChanged);
  for (QPlainTextEdit* box : findChildren<QPlainTextEdit*>())
    connect(box, &QPlainTextEdit::textChanged, this, &frmMain::FormChanged);
  for (ListBox* list : {List1, List2, List3}) {
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &frmMain::FormChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &frmMain::FormChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &frmMain::FormChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &frmMain::FormChanged);
  }

  for (QComboBox* box :
       {cboSPlayer, cboCoop, cboDM, cboBot, cboSounds, cboGraphics, cboIntended, cboMod})
    box->installEventFilter(this);

  bareTabControl_ = {SSTab1, SSTab1->tabBar(), SSTab1->page(0)->parentWidget()};
  for (int i = 0; i < SSTab1->count(); ++i) bareTabControl_ << SSTab1->page(i);
  QList<QWidget*> pointerWatched = bareTabControl_;
  pointerWatched << Image2 << Image3 << lblOver;
  for (QWidget* widget : pointerWatched) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
}

void frmMain::ConnectKeyboard() {
  const auto switchTabsWith = [this](const QList<QKeySequence>& keys, int step) {
    auto* shortcut = new QShortcut(this);
    shortcut->setKeys(keys);
    connect(shortcut, &QShortcut::activated, this, [this, step] { SwitchTab(step); });
  };
  switchTabsWith({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
                 1);
  // Shift+Tab arrives as Backtab on some platforms and as Tab with Shift on others.
  switchTabsWith(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
      -1);

  for (const auto& [list, remove] :
       {std::pair{List1, cmdDel}, std::pair{List2, Command7}, std::pair{List3, Command8}}) {
    // Owned by the list.
    new QShortcut(QKeySequence::Delete, list, remove, &QPushButton::click,
                  Qt::WidgetWithChildrenShortcut);
  }

  for (LinkPicture* link : {Image2, Image3}) {
    connect(link, &LinkPicture::activated, this, [this, link] { OpenLink(link); });
    // While the user has put the focus on a link, the hint names it, as it does under the
    // pointer. The focus a page hands on by itself when it comes to the front puts up no hint,
    // and the window losing the focus to another one leaves the hint standing.
    connect(link, &LinkPicture::focusChanged, this,
            [this, link](bool focused, Qt::FocusReason reason) {
              if (focused && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason || reason == Qt::MouseFocusReason))
                lblOver->setText(LinkHint(link));
              else if (!focused && reason != Qt::ActiveWindowFocusReason &&
                       reason != Qt::PopupFocusReason && lblOver->text() == LinkHint(link))
                lblOver->clear();
            });
  }
}

void frmMain::NameControls() {
  // The first tab's fields were named as it was built: a label given a buddy lays itself out and
  // paints again, which on a tab in view would cost the window's first paint that much more.
  const std::pair<QLabel*, QWidget*> labelled[] = {
      {Label6, cboSPlayer},   {Label7, cboCoop},      {Label8, cboDM},
      {Label22, cboBot},      {Label9, cboSounds},    {Label10, cboGraphics},
      {Label17, txtMax},      {Label15, txtConst[0]}, {Label14, txtConst[1]},
      {Label12, txtConst[2]}, {Label11, txtConst[3]}, {Label18, txtConst[4]},
      {Label13, cboIntended}, {Label23, cboMod},
  };
  for (const auto& [label, field] : labelled) NameByLabel(label, field);
  const std::pair<QGroupBox*, QWidget*> framed[] = {
      {Frame2, List1}, {Frame5, List2}, {Frame8, List3}, {Frame6, txtNotes}, {Frame7, txtLegal}};
  for (const auto& [frame, field] : framed) NameByFrame(frame, field);
  // Three Add... and three Remove buttons: each is named by what it adds or removes.
  for (QPushButton* button : {Command5, cmdDel, Command6, Command7, Command4, Command8})
    button->setAccessibleName(button->toolTip());
  Image2->setAccessibleName(QStringLiteral("Home page"));
  Image2->setAccessibleDescription(
      QStringLiteral("Opens %1 in the web browser").arg(QString::fromUtf16(HomePageAddress)));
  Image3->setAccessibleName(QStringLiteral("E-mail the author"));
  Image3->setAccessibleDescription(
      QStringLiteral("Writes a mail to %1").arg(QString::fromUtf16(AuthorMailAddress)));
  Image1->setAccessibleName(QStringLiteral("Quillory"));
}

QWidget* frmMain::FirstFieldOf(int tab) const {
  QWidget* const first[] = {txtMisc[0], cboSPlayer, txtNotes, Image2};
  return first[tab];
}

void frmMain::SwitchTab(int step) {
  const int count = SSTab1->count();
  const int tab = ((SSTab1->currentIndex() + step) % count + count) % count;
  SSTab1->setCurrentIndex(tab);
  FirstFieldOf(tab)->setFocus(Qt::TabFocusReason);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // Watching the whole program until the hidden tabs are built: any input builds them before it
  // is handled, and the window's first paint reaches the screen before they are built.
  if (!hiddenTabsBuilt_) {
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
      watched->event(event);
      if (windowHandle()->isExposed()) BuildHiddenTabs();
      return true;
    }
    if (dynamic_cast<QInputEvent*>(event) || event->type() == QEvent::DragEnter ||
        event->type() == QEvent::Drop)
      BuildHiddenTabs();
    return false;
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (TakeFileDrop(event)) return true;
      break;
    case QEvent::FocusOut: {
      auto* box = qobject_cast<QComboBox*>(watched);
      if (!box) break;
      // Opening the box's own list moves the focus into that list, and another program taking
      // the focus leaves it where it is: neither leaves the box.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const QWidget* next = QApplication::focusWidget();
      const bool intoOwnList = next && (next == box->view() || box->view()->isAncestorOf(next));
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !intoOwnList)
        RememberChoiceText(box);
      break;
    }
    case QEvent::MouseMove:
      FollowPointer(watched);
      // A picture would pass the move on to the page under it, which clears the hint again.
      if (watched == Image2 || watched == Image3) return true;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (mouse->button() == Qt::LeftButton && widget &&
          widget->rect().contains(mouse->position().toPoint()))
        OpenLink(watched);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

MapInfo frmMain::Snapshot() const {
  MapInfo info;
  ReadControls(info, nullptr, false);
  return info;
}

frmMain::CompileSnapshot frmMain::SnapshotForCompile() const {
  CompileSnapshot snapshot;
  ReadControls(snapshot.info, txtDesc, true);
  snapshot.held.description = BoxText(*txtDesc);
  snapshot.held.credits = EntryTexts(*List1);
  snapshot.held.knownBugs = EntryTexts(*List2);
  snapshot.held.otherMaps = EntryTexts(*List3);
  return snapshot;
}

HeldFields frmMain::CompileSnapshot::Fields() const {
  HeldFields fields(BoxLines{View(held.description)});
  fields.credits = Views(held.credits);
  fields.knownBugs = Views(held.knownBugs);
  fields.otherMaps = Views(held.otherMaps);
  return fields;
}

void frmMain::ReadControls(MapInfo& info, const QPlainTextEdit* leftOut, bool listsLeftOut) const {
  // The form is read whole, so tabs not built yet are built first.
  const_cast<frmMain*>(this)->BuildHiddenTabs();
  for (const BoundControl& c : BoundControls(*this)) {
    if (c.line)
      info.*c.text = ToText(c.line->text());
    else if (c.lines)
      info.*c.text = c.lines == leftOut ? Text() : MultiLineText(*c.lines);
    else if (c.choice)
      info.*c.text = ToText(c.choice->currentText());
    else if (!listsLeftOut)
      info.*c.list = Entries(*c.entries);
  }
}

void frmMain::LoadAboutPictures() {
  if (aboutPicturesLoaded_) return;
  aboutPicturesLoaded_ = true;
  ReadAboutPictures();
}

void frmMain::FitPicturesToScreen() {
  setWindowIcon(ProgramIcon(devicePixelRatioF()));
  if (aboutPicturesLoaded_) ReadAboutPictures();
}

void frmMain::ReadAboutPictures() {
  const qreal ratio = devicePixelRatioF();
  Image1->setPixmap(AboutPicture(QStringLiteral("about"), ratio));
  Image2->setPixmap(AboutPicture(QStringLiteral("homepage"), ratio));
  Image3->setPixmap(AboutPicture(QStringLiteral("mail"), ratio));
}

void frmMain::showEvent(QShowEvent* event) {
  if (!shownBefore_) {
    shownBefore_ = true;
    // Typing goes into the first field from the start.
    txtMisc[0]->setFocus(Qt::OtherFocusReason);
    // Moved to a screen of another scale, the window draws its pictures for that one.
    if (QWindow* handle = windowHandle())
      connect(handle, &QWindow::screenChanged, this, &frmMain::FitPicturesToScreen);
    if (!openWhenShown_.isEmpty())
      QTimer::singleShot(0, this, [this] { OpenMapTextFile(std::exchange(openWhenShown_, {})); });
    if (restoreWhenShown_) QTimer::singleShot(0, this, &frmMain::RestoreDraft);
  }
  QWidget::showEvent(event);
}

void frmMain::OpenWhenShown(const QString& path) {
  if (shownBefore_)
    QTimer::singleShot(0, this, [this, path] { OpenMapTextFile(path); });
  else
    openWhenShown_ = path;
}

void frmMain::ShowPreview() {
  BuildHiddenTabs();
  if (!preview_) preview_ = std::make_unique<MapTextPreview>(*this);
  preview_->Open();
}

void frmMain::OpenWithDialog() {
  if (const std::optional<QString> path = AskForOpenFileName(this, DialogFolder()))
    OpenMapTextFile(*path);
}

bool frmMain::TakeFileDrop(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const std::optional<QString> path = DraggedFile(drop->mimeData());
  if (!path) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  // The map itself, or the package it ships in, is not a text to read: its name is the map's
  // file name.
  if (IsMapFile(*path)) {
    if (event->type() == QEvent::Drop) txtMisc[1]->setText(QFileInfo(*path).fileName());
    return true;
  }
  // Opened after the drop has ended: a message shown inside it would hold up the program the
  // file came from.
  if (event->type() == QEvent::Drop)
    QTimer::singleShot(0, this, [this, file = *path] { OpenMapTextFile(file); });
  return true;
}

qint64& frmMain::AskBeforeOpeningOver() {
  static qint64 bytes = 4 << 20;
  return bytes;
}

void frmMain::OpenMapTextFile(const QString& path) {
  // One open at a time: a drop or a key while one runs is not taken.
  if (opening_) return;
  const QScopedValueRollback<bool> opening(opening_, true);
  const QFileInfo file(path);
  if (file.isFile() && file.size() > AskBeforeOpeningOver() &&
      !AskYesNo(this, QStringLiteral("%1 is %2; a map text file is rarely over 1 MiB. Open it "
                                     "anyway?")
                          .arg(file.fileName(), QLocale().formattedDataSize(
                                                    file.size(), 0, QLocale::DataSizeIecFormat))))
    return;
  OpenInPieces open(this);
  // Shared with the reading thread, which outlives a cancelled open.
  auto read = std::make_shared<FileReadResult>();
  if (!open.Read([read, path] { *read = ReadMapTextFile(path); })) return;
  FileReadResult& result = *read;
  if (!result.ok) {
    ShowWarning(this, result.message);
    return;
  }
  const QString name = file.fileName();
  if (!KeepFormAside(name)) return;
  // The long texts go in first, a piece at a time; until they are all in, nothing else of the
  // form has changed, so a Cancel puts it back as it was.
  const QScopedValueRollback<bool> filling(filling_, true);
  BuildHiddenTabs();
  if (!open.Fill(txtDesc, FromText(result.info.Description)) ||
      !open.Fill(txtNotes, FromText(result.info.Notes)) ||
      !open.Fill(txtLegal, FromText(result.info.Legal))) {
    open.Rollback();
    return;
  }
  Fill(result.info);
  open.Commit();
  filling_ = false;
  if (preview_) preview_->FormChanged();
  LetFormGo(name);
  target_.lastUsed = file.absoluteFilePath();
  target_.newMap = false;
  // A file of the program's own layout is what Compile writes back, in its own encoding; a
  // readme filled in by hand is replaced only through Save As, after its question.
  const bool ownFile = result.report.programLayout;
  target_.nameFromMapFile = !ownFile;
  if (ownFile) {
    SetCompileTarget(target_.lastUsed, result.report.encoding);
    target_.written = CurrentStamp(target_.lastUsed);
  } else {
    SetCompileTarget(QString());
  }
  Settled(std::move(result.info));
  if (!result.report.linesMovedToNotes.empty())
    ShowInformation(this, MovedToNotesMessage(path, result.report));
}

void frmMain::Fill(const MapInfo& info) {
  BuildHiddenTabs();
  for (const BoundControl& c : BoundControls(*this)) {
    if (c.line)
      c.line->setText(FromText(info.*c.text));
    else if (c.lines)
      SetMultiLineText(*c.lines, info.*c.text);
    else if (c.choice)
      SetChoiceText(c.choice, info.*c.text);
    else
      FillList(c.entries, info.*c.list);
  }
}

// All entries go in at once, so the list lays itself out once rather than once per entry.
void frmMain::FillList(ListBox* list, const EntryList& entries) {
  QStringList items;
  items.reserve(static_cast<qsizetype>(entries.size()));
  for (const Text& entry : entries) items << FromText(entry);
  int widest = 0;
  for (const QString& item : items) widest = std::max(widest, EntryWidth(item, font()));
  list->clear();
  list->addItems(items);
  WidenExtent(list, widest);
}

QString frmMain::DialogFolder() const {
  if (!target_.lastUsed.isEmpty()) return QFileInfo(target_.lastUsed).absolutePath();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString frmMain::SuggestedFileName() const {
  if (!target_.lastUsed.isEmpty() && !target_.nameFromMapFile)
    return QFileInfo(target_.lastUsed).fileName();
  return TextFileNameFor(txtMisc[1]->text());
}

void frmMain::CompileAs() {
  const std::optional<QString> name = AskForSaveFileName(this, DialogFolder(), SuggestedFileName());
  if (!name) {
    cmdSave->setEnabled(false);
    return;
  }
  // The encoding belongs to the file: another name is written in the code page until the user
  // chooses otherwise for it.
  SetCompileTarget(*name, *name == target_.path ? target_.encoding : TextEncoding::Windows1252);
  // The dialog has asked before an existing file is replaced.
  target_.written.reset();
  target_.newMap = false;
  WriteLastFile();
}

void frmMain::CompileToLastFile() {
  if (target_.newMap) {
    if (!AskYesNo(
            this,
            QStringLiteral("Write this new map over %1?").arg(QFileInfo(target_.path).fileName())))
      return;
  } else if (!MayReplaceLastFile()) {
    return;
  }
  WriteLastFile();
}

void frmMain::SetCompileTarget(const QString& path, TextEncoding encoding) {
  target_.path = path;
  target_.encoding = path.isEmpty() ? TextEncoding::Windows1252 : encoding;
  target_.written.reset();
  cmdSave->setEnabled(!path.isEmpty());
  UpdateTitle();
  // The preview shows the file in the encoding Compile writes.
  if (preview_) preview_->FormChanged();
}

bool frmMain::MayReplaceLastFile() {
  if (!target_.written) return true;
  const std::optional<FileStamp> now = CurrentStamp(target_.path);
  if (!now || *now == *target_.written) return true;
  return AskYesNo(this, QStringLiteral("The file %1 was changed since it was last compiled. "
                                       "Replace it?")
                            .arg(QDir::toNativeSeparators(target_.path)));
}

void frmMain::AddEntry(ListBox* list, const QString& prompt, const QString& title) {
  AppendEntry(list, AskForText(this, prompt, title));
}

void frmMain::AppendEntry(ListBox* list, const QString& text) {
  const QString entry = FromText(TrimSpaces(ToText(text)));
  if (entry.isEmpty()) return;
  list->addItem(entry);
  WidenExtent(list, EntryWidth(entry, font()));
}

void frmMain::WidenExtent(ListBox* list, int width) {
  int& widest = MaxEntryWidthOf(list);
  if (width > widest) {
    widest = width;
    list->SetHorizontalExtent(width);
  }
}

void frmMain::RemoveSelectedEntries(ListBox* list) { list->RemoveSelectedEntries(); }

int& frmMain::MaxEntryWidthOf(const ListBox* list) {
  return MaxEntryWidth[list == List1 ? 0 : list == List2 ? 1 : 2];
}

void frmMain::ClearForm() {
  // The lists keep their sideways extent, as MaxEntryWidth keeps its values.
  for (const BoundControl& c : ControlsNewEmpties(*this)) {
    if (c.choice) {
      // No current choice, so that picking the one shown before sets its text again.
      c.choice->setCurrentIndex(-1);
      c.choice->clearEditText();
    } else if (c.line) {
      c.line->clear();
    } else if (c.lines) {
      c.lines->clear();
    } else {
      c.entries->clear();
    }
  }
}

void frmMain::RememberChoiceText(QComboBox* box) { box->addItem(box->currentText()); }

QString frmMain::LinkHint(const QObject* link) const {
  if (link == Image2) return QStringLiteral("Visit our homepage");
  if (link == Image3) return QStringLiteral("Click here to e-mail me");
  return {};
}

void frmMain::FollowPointer(QObject* watched) {
  if (watched == Image2 || watched == Image3)
    lblOver->setText(LinkHint(watched));
  else if (watched == lblOver || bareTabControl_.contains(watched))
    lblOver->clear();
}

void frmMain::OpenLink(QObject* watched) {
  if (watched == Image2)
    OpenWithShell(QString::fromUtf16(HomePageAddress), this);
  else if (watched == Image3)
    OpenWithShell(QStringLiteral("mailto:") + QString::fromUtf16(AuthorMailAddress), this);
}

void frmMain::WriteLastFile() {
  target_.lastUsed = target_.path;
  WriteResult result;
  std::optional<MapInfo> written;
  HeldText held;
  try {
    // The snapshot copies every field, which can take more memory than there is.
    CompileSnapshot snapshot = SnapshotForCompile();
    result = WriteMapTextFile(target_.path, snapshot.info, snapshot.Fields(), TodayText(),
                              target_.encoding);
    written = std::move(snapshot.info);
    held = std::move(snapshot.held);
  } catch (const std::bad_alloc&) {
    result = WriteResult();
    result.message = NotEnoughMemoryMessage();
  }
  if (!result.ok) {
    FreeInBackground(written);
    FreeInBackground(held);
    ShowWarning(this, result.message);
    return;
  }
  target_.written = result.stamp;
  target_.newMap = false;
  target_.nameFromMapFile = false;
  if (result.replaced.empty()) {
    Settled(std::move(*written), std::move(held));
  } else {
    // The file holds '?' where the form holds characters the code page lacks: the form still
    // holds something no file has, and its draft keeps it.
    FreeInBackground(written);
    FreeInBackground(held);
    ForgetSameAsFile();
    changed_ = true;
    draftStale_ = true;
    SaveDraft();
  }
  ShowHint(WroteHint(target_.path, result.stamp.size));
  if (!result.replaced.empty()) {
    if (target_.encoding == TextEncoding::Utf8) {
      ShowWarning(this, ReplacedInUtf8Message(target_.path, result.replaced));
    } else if (ShowWarningOffering(this, ReplacedCharactersMessage(target_.path, result.replaced),
                                   QStringLiteral("Write UTF-8 instead"))) {
      // Written again at once, and from now on, in UTF-8, which holds every character.
      target_.encoding = TextEncoding::Utf8;
      UpdateTitle();
      if (preview_) preview_->FormChanged();
      WriteLastFile();
      return;
    }
  }
  if (chkDisplay->isChecked()) OpenWithShell(target_.path, this);
}

void frmMain::FormChanged() {
  // The preview shows what New and a fill put in as well; an open that goes a piece at a time
  // shows once, when it is all in.
  if (preview_ && !opening_) preview_->FormChanged();
  if (filling_) return;
  draftStale_ = true;
  if (!lblHint->text().isEmpty()) ShowHint(QString());
  if (!changed_) {
    changed_ = true;
    UpdateTitle();
  }
  if (!draftTimer_.isActive()) draftTimer_.start();
}

void frmMain::SaveDraft() {
  draftTimer_.stop();
  if (!draftStale_) return;
  draftStale_ = false;
  // The snapshot and the compile copy the form; with too little memory for that the last draft
  // stays as it was.
  try {
    MapInfo form = Snapshot();
    changed_ = !SameAsFile(form);
    if (draft_) {
      draftError_.clear();
      if (!changed_)
        draft_->Remove();
      else if (const std::optional<QString> failed = draft_->Write(form, target_.ToJson()))
        draftError_ = *failed;
    }
  } catch (const std::bad_alloc&) {
    draftError_ = NotEnoughMemoryMessage();
  }
  if (!draftError_.isEmpty()) ShowHint(draftError_);
  UpdateTitle();
}

void frmMain::Settled(MapInfo info, std::optional<HeldText> held) {
  draftTimer_.stop();
  draftStale_ = false;
  ForgetSameAsFile();
  sameAsFile_ = std::move(info);
  sameHeld_ = std::move(held);
  changed_ = false;
  if (draft_) draft_->Remove();
  UpdateTitle();
}

void frmMain::ForgetSameAsFile() {
  FreeInBackground(sameAsFile_);
  if (sameHeld_) FreeInBackground(*sameHeld_);
  sameHeld_.reset();
}

bool frmMain::SameAsFile(MapInfo& form) const {
  if (!sameAsFile_) return false;
  if (!sameHeld_) return form == *sameAsFile_;
  // Every other field compared as they are, the description and the lists against the controls'
  // text they were compiled from; `form` is left as it was.
  MapInfo held;
  const auto swapHeld = [&] {
    std::swap(held.Description, form.Description);
    std::swap(held.Credits, form.Credits);
    std::swap(held.KnownBugs, form.KnownBugs);
    std::swap(held.OtherMaps, form.OtherMaps);
  };
  swapHeld();
  const bool same = form == *sameAsFile_ &&
                    SameMultiLineText(held.Description, sameHeld_->description) &&
                    SameEntries(held.Credits, sameHeld_->credits) &&
                    SameEntries(held.KnownBugs, sameHeld_->knownBugs) &&
                    SameEntries(held.OtherMaps, sameHeld_->otherMaps);
  swapHeld();
  return same;
}

bool frmMain::KeepFormAside(const QString& replacedBy) {
  if (!draft_) return true;
  SaveDraft();
  if (!changed_ || draftError_.isEmpty()) return true;
  return AskYesNo(this, QStringLiteral("The form holds changes that no file has, and they could "
                                       "not be kept as a draft:\n%1\n\nReplace the form with "
                                       "%2 all the same?")
                            .arg(draftError_, replacedBy));
}

void frmMain::LetFormGo(const QString& replacedBy) {
  if (!draft_ || !changed_ || !draftError_.isEmpty()) return;
  const QString kept = draft_->LetGo();
  if (kept.isEmpty()) return;
  ShowHint(QStringLiteral("The form before %1 is kept as a draft in %2; a start without a file "
                          "brings it back.")
               .arg(replacedBy, QDir::toNativeSeparators(kept)));
}

void frmMain::TakeFileState(const QJsonObject& state) {
  target_ = CompileTarget::FromJson(state);
  cmdSave->setEnabled(!target_.path.isEmpty());
  UpdateTitle();
  if (preview_) preview_->FormChanged();
}

void frmMain::KeepDraftsIn(const QString& folder) {
  draft_ = std::make_unique<FormDraft>(folder);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::SaveDraft, Qt::UniqueConnection);
#ifndef QT_NO_SESSIONMANAGER
  // A logout: the session manager asks every program to keep its data first.
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager&) { SaveDraft(); });
#endif
}

void frmMain::RestoreDraftWhenShown() {
  if (shownBefore_)
    QTimer::singleShot(0, this, &frmMain::RestoreDraft);
  else
    restoreWhenShown_ = true;
}

void frmMain::RestoreDraft() {
  if (!draft_) return;
  QStringList problems;
  std::optional<FormDraft::Kept> kept = draft_->TakeNewest(&problems);
  if (kept) {
    filling_ = true;
    Fill(kept->info);
    filling_ = false;
    TakeFileState(kept->state);
    // Which file the form differs from is known; what that file holds is not.
    ForgetSameAsFile();
    changed_ = true;
    draftStale_ = false;
    UpdateTitle();
    const QDate saved = kept->saved.date();
    ShowHint(QStringLiteral("The form is as you left it on %1; New starts a new map.")
                 .arg(FromText(DateText({saved.year(), saved.month(), saved.day()},
                                        LocaleDateSeparator().toStdU16String()))));
  }
  for (const QString& problem : problems) ShowWarning(this, problem);
}

void frmMain::UpdateTitle() {
  setWindowFilePath(target_.path);
  setWindowTitle(target_.WindowTitle());
  // Only a title with a file has a place for the mark.
  const bool modified = !target_.path.isEmpty() && (target_.newMap || changed_);
  if (isWindowModified() != modified) setWindowModified(modified);
}

void frmMain::ShowHint(const QString& text) {
  lblHint->setText(text);
  lblHint->setToolTip(text);
}

void frmMain::contextMenuEvent(QContextMenuEvent* event) {
  if (commandKeys_) commandKeys_->ShowMenu(event->globalPos());
}

void frmMain::closeEvent(QCloseEvent* event) {
  SaveDraft();
  QWidget::closeEvent(event);
}

}  // namespace quillory
