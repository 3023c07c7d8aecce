// Room for the load's record lists, made once and advised onto huge pages.
#include "core/huge_pages.h"

#include <QtTest>

using kontaro::reserve_on_huge_pages;

class TestHugePages : public QObject {
    Q_OBJECT

private slots:
    void growing_keeps_the_elements_data();
    void growing_keeps_the_elements();
    void refused_room_leaves_the_list_as_it_was();
};

void TestHugePages::growing_keeps_the_elements_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<qsizetype>("room");
    QTest::newRow("empty list") << 0 << qsizetype(10);
    QTest::newRow("a few, little room") << 3 << qsizetype(8);
    // Several megabytes: the room spans whole huge pages and is advised.
    QTest::newRow("many, room on huge pages") << 100000 << qsizetype(2 * 1024 * 1024);
}

void TestHugePages::growing_keeps_the_elements()
{
    QFETCH(int, held);
    QFETCH(qsizetype, room);
    QStringList list;
    for (int i = 0; i < held; ++i)
        list.append(QString::number(i));
    reserve_on_huge_pages(list, room);
    QVERIFY(list.capacity() >= room);
    QCOMPARE(list.size(), held);
    for (int i = 0; i < held; ++i)
        QCOMPARE(list.at(i), QString::number(i));
    // Room already there is kept, never shrunk.
    const qsizetype capacity = list.capacity();
    reserve_on_huge_pages(list, 1);
    QCOMPARE(list.capacity(), capacity);
}

void TestHugePages::refused_room_leaves_the_list_as_it_was()
{
    QList<double> list{1.5, 2.5, 3.5};
    // More than any address space: the allocation is refused.
    reserve_on_huge_pages(list, qsizetype(1) << 60);
    QCOMPARE(list, (QList<double>{1.5, 2.5, 3.5}));
    list.append(4.5);
    QCOMPARE(list.size(), 4);
}

QTEST_GUILESS_MAIN(TestHugePages)
#include "tst_huge_pages.moc"
