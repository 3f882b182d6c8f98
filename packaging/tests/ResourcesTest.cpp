// Links quillory_resources and nothing else of the program, without Q_INIT_RESOURCE: every picture
// the window loads must be there, in the size its place on screen expects.
#include <QImage>
#include <QString>
#include <QTest>

class ResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void pictureLoads_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("icon") << ":/quillory/icon.png" << QSize(256, 256);
    for (int side : {16, 24, 32, 48, 64, 128}) {
      const QString name = QStringLiteral(":/quillory/icon-%1.png").arg(side);
      QTest::newRow(qPrintable(name)) << name << QSize(side, side);
    }
    QTest::newRow("about") << ":/quillory/about.png" << QSize(200, 272);
    QTest::newRow("homepage") << ":/quillory/homepage.png" << QSize(32, 32);
    QTest::newRow("mail") << ":/quillory/mail.png" << QSize(32, 32);
  }

  void pictureLoads() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage image(name);
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), size);
  }
};

QTEST_GUILESS_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
