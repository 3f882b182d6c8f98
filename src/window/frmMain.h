#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "CompileTarget.h"
#include "MapInfo.h"
#include "MapText.h"
#include "MapTextFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillory {

struct BoundControl;
class CommandKeys;
class FormDraft;
class LinkPicture;
class ListBox;
class MapTextPreview;
class TabControl;

// The program's one window. Its controls are the only store of the map facts; a compile reads them
// as a MapInfo snapshot. Every control carries its name as objectName (array elements as
// txtMisc_0 ...) and is placed from WindowLayout.
class frmMain : public QWidget {
  Q_OBJECT

 public:
  explicit frmMain(QWidget* parent = nullptr);
  // Writes the draft one last time, if the form holds changes it does not have yet.
  ~frmMain() override;

  // Every field as it stands in its control now.
  MapInfo Snapshot() const;
  // What a compile takes from the controls as they hold it: the description as its box holds it
  // (see BoxLines) and the lists' entries.
  struct HeldText {
    QString description;
    QStringList credits;
    QStringList knownBugs;
    QStringList otherMaps;
  };
  // The same as Snapshot() for a compile: the description and the lists are not in `info` (they
  // are empty there) but in `held`, which the compile takes as it is, with no copy.
  struct CompileSnapshot {
    MapInfo info;
    HeldText held;
    // `held` for the compile; valid while it lasts unchanged.
    HeldFields Fields() const;
  };
  CompileSnapshot SnapshotForCompile() const;

  // The file Compile writes to: the one a Save As chose, or a file of the program's own layout
  // that was opened; empty when there is none.
  const QString& LastFileName() const { return target_.path; }
  // The encoding Compile writes that file in.
  TextEncoding Encoding() const { return target_.encoding; }

  // From now on the form is kept as a draft in `folder` (FormDraft::DefaultFolder() for the
  // program) whenever it holds changes that no file has: within two seconds of a change, and at
  // once when the window closes, the program quits or the session ends.
  void KeepDraftsIn(const QString& folder);
  // Once the window has first shown, the most recent draft that no running window holds comes
  // back into the form, with the file Compile writes to.
  void RestoreDraftWhenShown();

  // What Add does with the dialog's answer: the answer without its surrounding spaces becomes the
  // last entry of `list`, unless nothing is left, and the list's sideways extent grows to the
  // widest entry it has held.
  void AppendEntry(ListBox* list, const QString& text);
  // What Remove does: every selected entry of `list` goes, the others keep their order.
  void RemoveSelectedEntries(ListBox* list);

  // Reads the map text file at `path` into the form, or tells the user why it cannot and leaves
  // the form as it was. Ctrl+O, a file dropped on the window and a file named on the command line
  // all come here.
  void OpenMapTextFile(const QString& path);
  // A file larger than this is opened only after a question; a test may lower it.
  static qint64& AskBeforeOpeningOver();
  // Opens `path` once the window has first shown (at once, if it has).
  void OpenWhenShown(const QString& path);
  // Every field takes its value from `info`, each list and choice box in one step; the lists'
  // sideways extent grows to their widest entry as through Add.
  void Fill(const MapInfo& info);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A right-click on the window's background offers its commands, each with its key.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Reads every field into `info`, but for the multi-line box `leftOut` (if any) and, with
  // `listsLeftOut`, the lists, whose fields stay as they are.
  void ReadControls(MapInfo& info, const QPlainTextEdit* leftOut, bool listsLeftOut) const;
  void BuildAuthorTab(QWidget* page);
  void BuildTechnicalTab(QWidget* page);
  void BuildNotesTab(QWidget* page);
  void BuildAboutTab(QWidget* page);
  void BuildCommandButtons();
  // The About tab's pictures are read when the tab is first brought to the front, not while the
  // window starts.
  void LoadAboutPictures();
  void ReadAboutPictures();
  // The icon and the About pictures again for the screen the window is now on.
  void FitPicturesToScreen();
  void ConnectHandlers();
  // The label colours of the design stand on a light palette; on a dark one they are lightened
  // to stay readable, and the hint takes the palette's colours.
  void FollowPalette();
  // Ctrl+Tab, Ctrl+PgDn and their reverses switch tabs from anywhere; Delete in a list is Remove.
  void ConnectKeyboard();
  // Every focusable control gets a name of its own for assistive technology.
  void NameControls();
  // Brings the tab `step` tabs on (or back) to the front, and its first field takes the focus.
  void SwitchTab(int step);
  QWidget* FirstFieldOf(int tab) const;

  // Compile As: asks for a name, then writes there. Compile: writes to the last name again.
  void CompileAs();
  void CompileToLastFile();
  // True when the last file is as this program last wrote it, or the user agrees to replace what
  // something else made of it since.
  bool MayReplaceLastFile();
  // Writes the map text file to LastFileName, tells the user what went wrong, and opens the file
  // when "Display text file" is ticked and it was written.
  void WriteLastFile();

  // Any edit of a field: the title shows the mark, the hint line clears, and the draft is written
  // within two seconds.
  void FormChanged();
  // Writes the draft now if the form changed since it was last written; when the form equals the
  // file it came from, the draft goes instead.
  void SaveDraft();
  // The form is `info`, as a compile, an open or New left it: the draft goes, and so does the mark
  // unless the form is a new map.
  // `held`, when given, holds the fields it stands for in place of `info`.
  void Settled(MapInfo info, std::optional<HeldText> held = std::nullopt);
  // Forgets what sameAsFile_ holds, giving its memory back on another thread.
  void ForgetSameAsFile();
  // Whether `form`, a Snapshot(), is sameAsFile_.
  bool SameAsFile(MapInfo& form) const;
  // Before New or an Open replaces a form holding changes no file has, it is kept as a draft for
  // a later start. False when it could not be kept and the user chose to keep the form instead.
  bool KeepFormAside(const QString& replacedBy);
  // Once New or an Open has replaced such a form, the window lets go of its draft, and the hint
  // line says where it is.
  void LetFormGo(const QString& replacedBy);
  void RestoreDraft();
  // Takes what a draft kept of the window's files.
  void TakeFileState(const QJsonObject& state);
  void SetCompileTarget(const QString& path, TextEncoding encoding = TextEncoding::Windows1252);
  // The title names the file Compile writes to, with a mark while the form holds changes that no
  // file has.
  void UpdateTitle();
  void ShowHint(const QString& text);

  // Ctrl+O: asks for a file and opens it.
  void OpenWithDialog();
  // Opens the window that shows the file Compile would write now; made the first time.
  void ShowPreview();
  // Where the Save As and Open dialogs start: beside the last file compiled or opened; before
  // any, in the documents folder.
  QString DialogFolder() const;
  // The name Save As suggests: the last file compiled or opened, or else the map's file name
  // with .txt for its suffix.
  QString SuggestedFileName() const;
  // A drop of one local file opens it, wherever on the window it lands; other drops go on to the
  // control under them.
  bool TakeFileDrop(QEvent* event);

  // Add: asks for one entry and appends it.
  void AddEntry(ListBox* list, const QString& prompt, const QString& title);
  int& MaxEntryWidthOf(const ListBox* list);
  // Widens the list's sideways extent to `width` when that is wider than any entry before.
  void WidenExtent(ListBox* list, int width);
  void FillList(ListBox* list, const EntryList& entries);
  // New: empties the form, except the bot match, the intended mod and the maximum players.
  void ClearForm();
  // A choice box being left keeps the text it held as one more suggestion.
  void RememberChoiceText(QComboBox* box);
  // The About tab's hint follows the pointer: over a link it names the link, over the hint itself
  // or the bare tab control it clears, anywhere else it stays.
  void FollowPointer(QObject* watched);
  // What the hint says for the link `link`: its text, or empty for anything else.
  QString LinkHint(const QObject* link) const;
  void OpenLink(QObject* watched);

  // The file Compile writes and the rest the window knows of its files.
  CompileTarget target_;
  // The form as the last compile or open left it, or as New or the start made it; nothing when
  // that is not known (a restored draft, a compile that replaced characters).
  std::optional<MapInfo> sameAsFile_ = MapInfo();
  // When sameAsFile_ was left by a compile: its description and lists, as the controls held
  // them; its own are then empty.
  std::optional<HeldText> sameHeld_;
  // The form differs from sameAsFile_, or may.
  bool changed_ = false;
  // A field changed since the draft was last written or compared.
  bool draftStale_ = false;
  // Why the draft could not be written last time; empty when it was.
  QString draftError_;
  // Fill and New set many fields at once: not edits of the user's.
  bool filling_ = false;
  bool restoreWhenShown_ = false;
  bool opening_ = false;
  std::unique_ptr<FormDraft> draft_;
  CommandKeys* commandKeys_ = nullptr;
  // Made the first time it is opened; goes before the controls it reads.
  std::unique_ptr<MapTextPreview> preview_;
  QTimer draftTimer_;
  // A file to open once the window first shows.
  QString openWhenShown_;
  bool shownBefore_ = false;
  // The tabs behind the first are built right after the window's first paint, so that it shows
  // sooner; any input, reading or filling the form, or bringing one of them to the front builds
  // them first. The whole program's events are watched until then.
  void BuildHiddenTabs();
  bool hiddenTabsBuilt_ = false;
  bool aboutPicturesLoaded_ = false;
  // The widest entry each of List1, List2 and List3 has held, in pixels: its sideways extent.
  // Neither Remove nor New lowers it.
  std::array<int, 3> MaxEntryWidth{};
  // The parts of SSTab1 not covered by a control of a page: the strip, the stack and the pages.
  QList<QWidget*> bareTabControl_;

  // Which control holds which field of the form: FormFields.cpp.
  friend std::array<BoundControl, kFieldCount> BoundControls(const frmMain& window);

  // The controls, named as the window was designed; each note says what it holds or does.
  TabControl* SSTab1;     // the four tabs
  QPushButton* Command1;  // Exit
  QPushButton* Command2;  // New
  QPushButton* Command3;  // Compile As...
  QPushButton* cmdSave;   // Compile, to LastFileName; off until a Save As gives a name
  QCheckBox* chkDisplay;  // "Display text file" after compiling
  QLabel* lblHint;        // the hint line: what was written, what came back

  // Author/Map Information
  QGroupBox* Frame1;                  // "Misc. map info": txtMisc and txtDesc
  QLabel* Label1;                     // Map Title
  QLabel* Label2;                     // Map Filename
  QLabel* Label3;                     // Author name
  QLabel* Label4;                     // Author email
  QLabel* Label16;                    // Author URL
  QLabel* Label5;                     // Description
  std::array<QLineEdit*, 5> txtMisc;  // Title, Filename, Author, AuthorEmail, AuthorUrl
  QPlainTextEdit* txtDesc;            // Description
  QGroupBox* Frame2;                  // "Credits"
  ListBox* List1;                     // Credits
  QPushButton* Command5;              // Add... a credit
  QPushButton* cmdDel;                // Remove selected credits

  // Technical Information
  QGroupBox* Frame3;       // "Play Information"
  QLabel* Label6;          // Single Player?
  QLabel* Label7;          // Cooperative?
  QLabel* Label8;          // Deathmatch?
  QLabel* Label22;         // Bot Match?
  QLabel* Label9;          // New Sounds?
  QLabel* Label10;         // New Graphics?
  QLabel* Label17;         // Max # players:
  QComboBox* cboSPlayer;   // SinglePlayer
  QComboBox* cboCoop;      // Cooperative
  QComboBox* cboDM;        // Deathmatch
  QComboBox* cboBot;       // Botmatch
  QComboBox* cboSounds;    // NewSounds
  QComboBox* cboGraphics;  // NewGraphics
  QLineEdit* txtMax;       // MaxPlayers
  QGroupBox* Frame4;       // "Construction"
  QLabel* Label15;         // Base map
  QLabel* Label14;         // Editors Used
  QLabel* Label12;         // Build Time
  QLabel* Label11;         // Compile Time
  QLabel* Label18;         // Compile Machine
  QLabel* Label13;         // Intended Game
  QLabel* Label23;         // Intended MOD
  // BaseMap, EditorsUsed, BuildTime, CompileTime, CompileMachine
  std::array<QLineEdit*, 5> txtConst;
  QComboBox* cboIntended;  // IntendedGame
  QComboBox* cboMod;       // IntendedMod
  QGroupBox* Frame5;       // "Known Bugs..."
  ListBox* List2;          // KnownBugs
  QPushButton* Command6;   // Add... a known bug
  QPushButton* Command7;   // Remove selected known bugs

  // Notes and Legal stuff
  QGroupBox* Frame6;         // "Notes"
  QPlainTextEdit* txtNotes;  // Notes
  QGroupBox* Frame7;         // "Legal Stuff"
  QPlainTextEdit* txtLegal;  // Legal
  QGroupBox* Frame8;         // "Other maps by you"
  ListBox* List3;            // OtherMaps
  QPushButton* Command4;     // Add... another map
  QPushButton* Command8;     // Remove selected other maps

  // About
  QLabel* Image1;       // the large picture
  QLabel* lblversion;   // "v1.10", over Image1
  QLabel* Label19;      // the greeting
  QLabel* Label20;      // suggestions and bug reports
  QLabel* Label21;      // how to type in the multi-line boxes
  LinkPicture* Image2;  // opens the home page
  QLabel* lblOver;      // the hint naming the link under the pointer
  LinkPicture* Image3;  // writes a mail to the author
  QLabel* Label24;      // thanks for the icon
  QLabel* lblKeys;      // how to open a file, and the keys of the commands
};

}  // namespace quillory
