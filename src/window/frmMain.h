#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "MapInfo.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quillory {

class TabControl;

// The program's one window. Its controls are the only store of the map facts; a compile reads them
// as a MapInfo snapshot. Every control carries its name as objectName (array elements as
// txtMisc_0 ...) and is placed from WindowLayout.
class frmMain : public QWidget {
  Q_OBJECT

 public:
  explicit frmMain(QWidget* parent = nullptr);

  // Every field as it stands in its control now.
  MapInfo Snapshot() const;

  // The path chosen in the last Save As that returned a name; empty until then.
  const QString& LastFileName() const { return lastFileName_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildAuthorTab(QWidget* page);
  void BuildTechnicalTab(QWidget* page);
  void BuildNotesTab(QWidget* page);
  void BuildAboutTab(QWidget* page);
  void BuildCommandButtons();
  void ConnectHandlers();

  // Compile As: asks for a name, then writes there. Compile: writes to the last name again.
  void CompileAs();
  void CompileToLastFile();
  // Writes the map text file to LastFileName, tells the user what went wrong, and opens the file
  // when "Display text file" is ticked and it was written.
  void WriteLastFile();

  QString lastFileName_;
  bool shownBefore_ = false;

  TabControl* SSTab1;
  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* cmdSave;
  QCheckBox* chkDisplay;

  // Author/Map Information
  QGroupBox* Frame1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label16;
  QLabel* Label5;
  std::array<QLineEdit*, 5> txtMisc;
  QPlainTextEdit* txtDesc;
  QGroupBox* Frame2;
  QListWidget* List1;
  QPushButton* Command5;
  QPushButton* cmdDel;

  // Technical Information
  QGroupBox* Frame3;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label22;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label17;
  QComboBox* cboSPlayer;
  QComboBox* cboCoop;
  QComboBox* cboDM;
  QComboBox* cboBot;
  QComboBox* cboSounds;
  QComboBox* cboGraphics;
  QLineEdit* txtMax;
  QGroupBox* Frame4;
  QLabel* Label15;
  QLabel* Label14;
  QLabel* Label12;
  QLabel* Label11;
  QLabel* Label18;
  QLabel* Label13;
  QLabel* Label23;
  std::array<QLineEdit*, 5> txtConst;
  QComboBox* cboIntended;
  QComboBox* cboMod;
  QGroupBox* Frame5;
  QListWidget* List2;
  QPushButton* Command6;
  QPushButton* Command7;

  // Notes and Legal stuff
  QGroupBox* Frame6;
  QPlainTextEdit* txtNotes;
  QGroupBox* Frame7;
  QPlainTextEdit* txtLegal;
  QGroupBox* Frame8;
  QListWidget* List3;
  QPushButton* Command4;
  QPushButton* Command8;

  // About
  QLabel* Image1;
  QLabel* lblversion;
  QLabel* Label19;
  QLabel* Label20;
  QLabel* Label21;
  QLabel* Image2;
  QLabel* lblOver;
  QLabel* Image3;
  QLabel* Label24;
};

}  // namespace quillory
