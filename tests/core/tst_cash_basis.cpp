// Collected and paid money by month, and what is still owed, worked out by
// hand for a small load of invoices and payment receipts read from files.
#include "core/cash_basis.h"
#include "core/cfdi_reader.h"
#include "core/classifier.h"
#include "core/owed_invoices.h"
#include "core/payment_classifier.h"
#include "core/payment_views.h"
#include "core/xml_scanner.h"

#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace kontaro;
using kontaro::test::data_path;
using namespace Qt::StringLiterals;

namespace {

// Checks the cash-basis figures and the owed tables against amounts worked out by hand. The
// fixture folder is scanned once into a shared load, which the first tests feed to the summary,
// the owed invoices and the combined views; the later tables build invoices and receipts in
// memory, or parse single files, to isolate one rule each. Records need a classification before
// the calculations can tell income from expenses: the scanner gets this RFC for that, the
// in-memory helpers set it directly, and the last test calls the classifiers itself.
const QString kUser = QStringLiteral("AAA010101AAA");

// Results of one scan, gathered from two signals: the payments come from payments_read, the other
// two from the arguments of finished.
struct Load {
    CfdiList cfdis;
    PaymentList payments;
    FileOutcomes outcomes;
};

// tests/data/payments, read by the scanner for kUser:
//  - F1 (Jan 15): PPD invoice to a client, 1,160.00 with IVA 160.00;
//  - paid 580.00 on Feb 9 by a Pagos 2.0 receipt (IVA 80.00 stated) that
//    writes the invoice's UUID in lower case, and 580.00 on Mar 4 by a
//    Pagos 1.0 receipt (IVA 160 × 580 / 1,160 = 80.00), balance 0;
//  - F2 (Feb 20): PUE, USD 106.00 at 17.00 (IVA 16.00, ISR retenido 10.00):
//    1,802.00, IVA 272.00, ISR retenido 170.00;
//  - X77 (Jan 10): PPD invoice from a supplier, 2,320.00 with IVA 320.00,
//    half paid on Mar 20 by a Pagos 2.0 receipt (IVA 160.00, ISR 100.00);
//  - a Pagos 1.0 receipt of 500.00 on Mar 25 naming an invoice not loaded;
//  - F3 (Mar 1): PPD invoice of 580.00 to a client, nothing paid.
Load scan_fixtures()
{
    Load load;
    XMLScanner scanner({data_path(QStringLiteral("payments"))}, kUser);
    scanner.set_reader_threads(1);
    // Both the connection and the spy are made before start(), so no signal can go by unseen.
    QObject::connect(&scanner, &XMLScanner::payments_read,
                     [&](const PaymentList& payments) { load.payments = payments; });
    QSignalSpy finished(&scanner, &XMLScanner::finished);
    scanner.start();
    // After 20 seconds without the signal the invoice list is returned empty, and the size checks
    // in reads_every_fixture fail.
    if (!finished.wait(20000))
        return load;
    // The arguments are read by position: the invoices are the first one and the outcomes the
    // third.
    load.cfdis = finished.at(0).at(0).value<CfdiList>();
    load.outcomes = finished.at(0).at(2).value<FileOutcomes>();
    return load;
}

bool cents(double actual, double expected)
{
    // Half a cent of tolerance absorbs rounding in the doubles: 580.004 matches 580.00, 580.01
    // does not. A NaN never matches, since the comparison is then false.
    return std::fabs(actual - expected) < 0.005;
}

} // namespace

class TestCashBasis : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reads_every_fixture();
    void months_data();
    void months();
    void period_limits_the_months();
    void owed();
    void cancelled_documents_are_void();
    void labels_stand_in_for_relabelled_records();
    void payment_edge_cases_data();
    void payment_edge_cases();
    void balance_rules_data();
    void balance_rules();
    void pagos10_receipt_without_imppagado_data();
    void pagos10_receipt_without_imppagado();

private:
    // Filled once by initTestCase and not reassigned by any test, so the tests do not depend on
    // each other's order.
    Load _load;
};

void TestCashBasis::initTestCase()
{
    // Qt Test runs initTestCase once, before the other test functions.
    _load = scan_fixtures();
}

void TestCashBasis::reads_every_fixture()
{
    // The four invoices are F1, F2, X77 and F3; the four receipts are those of Feb 9, Mar 4, Mar
    // 20 and Mar 25.
    QCOMPARE(_load.cfdis.size(), 4);
    QCOMPARE(_load.payments.size(), 4);
    // Receipts have their own reason and invoices fall under None, so the two counts add up to the
    // eight files.
    QCOMPARE(_load.outcomes.counts()[std::size_t(FileReason::PaymentRead)], 4);
    QCOMPARE(_load.outcomes.counts()[std::size_t(FileReason::None)], 4);
    int cobros = 0;
    for (const PaymentReceipt& receipt : _load.payments)
        cobros += receipt.clasificacion == kCobro ? 1 : 0;
    // The fourth receipt is the one that pays the supplier's X77, which is money going out.
    QCOMPARE(cobros, 3);
}

void TestCashBasis::months_data()
{
    // Each value streamed into a row must have exactly the type of its column, hence qint64(0)
    // rather than a plain 0.
    QTest::addColumn<int>("row"); // -1 for the total
    QTest::addColumn<QString>("month");
    QTest::addColumn<double>("ingresos");
    QTest::addColumn<double>("iva_cobrado");
    QTest::addColumn<double>("isr_clientes");
    QTest::addColumn<double>("egresos");
    QTest::addColumn<double>("iva_acreditable");
    QTest::addColumn<double>("isr_proveedores");
    QTest::addColumn<double>("iva_estimado");
    QTest::addColumn<qint64>("sin_factura");

    // January has only PPD invoices, which count when paid: no row.
    QTest::newRow("February: first half by Pagos 2.0 and the USD PUE invoice")
        << 0 << "2024-02" << 580.0 + 1802.0 << 80.0 + 272.0 << 170.0 << 0.0 << 0.0 << 0.0 << 352.0
        << qint64(0);
    // The 500.00 for the unknown invoice counts as income but brings no IVA, as there is no
    // invoice to take it from. The estimated IVA is collected minus creditable, 80 − 160 = −80,
    // and may be negative.
    QTest::newRow("March: second half by Pagos 1.0, supplier paid, unknown invoice")
        << 1 << "2024-03" << 580.0 + 500.0 << 80.0 << 0.0 << 1160.0 << 160.0 << 100.0
        << 80.0 - 160.0 << qint64(1);
    // Sums of the two months: 2,382 + 1,080 = 3,462 of income and 352 − 80 = 272 of estimated IVA.
    // The empty month is not compared.
    QTest::newRow("total") << -1 << "" << 3462.0 << 432.0 << 170.0 << 1160.0 << 160.0 << 100.0
                           << 272.0 << qint64(1);
}

void TestCashBasis::months()
{
    QFETCH(int, row);
    const CashSummary summary = cash_basis_summary(_load.cfdis, _load.payments);
    // Checked before any month is taken by index; January and April must not appear as empty
    // months.
    QCOMPARE(summary.months.size(), std::size_t(2));
    const CashFigures& figures =
        row < 0 ? summary.total : summary.months.at(std::size_t(row)).figures;
    // The total has no month key, so the column is fetched only for the monthly rows.
    if (row >= 0) {
        QFETCH(QString, month);
        QCOMPARE(summary.months.at(std::size_t(row)).key(), month);
    }
    QFETCH(double, ingresos);
    QFETCH(double, iva_cobrado);
    QFETCH(double, isr_clientes);
    QFETCH(double, egresos);
    QFETCH(double, iva_acreditable);
    QFETCH(double, isr_proveedores);
    QFETCH(double, iva_estimado);
    QFETCH(qint64, sin_factura);
    QVERIFY2(cents(figures.ingresos_cobrados, ingresos),
             qPrintable(QString::number(figures.ingresos_cobrados)));
    QVERIFY2(cents(figures.iva_trasladado_cobrado, iva_cobrado),
             qPrintable(QString::number(figures.iva_trasladado_cobrado)));
    // No fixture withholds IVA, so this is zero in every row and needs no column; the same goes
    // for the supplier side below.
    QVERIFY(cents(figures.iva_retenido_clientes, 0.0));
    QVERIFY(cents(figures.isr_retenido_clientes, isr_clientes));
    QVERIFY(cents(figures.egresos_pagados, egresos));
    QVERIFY(cents(figures.iva_acreditable_pagado, iva_acreditable));
    QVERIFY(cents(figures.iva_retenido_proveedores, 0.0));
    QVERIFY(cents(figures.isr_retenido_proveedores, isr_proveedores));
    QVERIFY2(cents(figures.iva_estimado(), iva_estimado),
             qPrintable(QString::number(figures.iva_estimado())));
    QCOMPARE(figures.pagos_sin_factura, sin_factura);
    // The dollar invoice F2 states its rate, so nothing is left out for lack of one.
    QCOMPARE(figures.sin_tipo_cambio, qint64(0));
}

void TestCashBasis::period_limits_the_months()
{
    // The invoice paid in March was issued in January: the payment counts in
    // March all the same, and looks the invoice up outside the period.
    const CashSummary march =
        cash_basis_summary(_load.cfdis, _load.payments, Period::month(2024, 3));
    QCOMPARE(march.months.size(), std::size_t(1));
    QCOMPARE(march.months.front().key(), QStringLiteral("2024-03"));
    // The 80.00 can only come from F1, whose total and IVA give the share paid; dropping January's
    // invoices before the lookup would lose it.
    QVERIFY(cents(march.total.iva_trasladado_cobrado, 80.0));
    // 580.00 for F1 plus the 500.00 whose invoice is unknown.
    QVERIFY(cents(march.total.ingresos_cobrados, 1080.0));
}

void TestCashBasis::owed()
{
    // The ages are counted up to this fixed date, so the result does not change with the day the
    // test runs.
    const QDate as_of(2024, 4, 30);
    // Selects the invoices issued by the user. F2 does not appear because it is PUE, paid on
    // issue.
    const OwedTable cobrar = owed_invoices(_load.cfdis, _load.payments, kIngresos, as_of);
    // F1 is settled by its last receipt; F3 is owed whole.
    QCOMPARE(cobrar.rows.size(), std::size_t(1));
    const OwedInvoice& f3 = cobrar.rows.front();
    QCOMPARE(f3.folio, QStringLiteral("3"));
    QCOMPARE(f3.rfc, QStringLiteral("BBB010101BBB"));
    QVERIFY(cents(f3.pagado, 0.0));
    QVERIFY(cents(f3.saldo, 580.0));
    // From March 1 to April 30 there are 30 + 30 = 60 days, the last day that still belongs to the
    // UpTo60 bucket.
    QCOMPARE(f3.dias, std::optional<qint64>(60));
    QCOMPARE(f3.antiguedad, AgeBucket::UpTo60);
    QVERIFY(cents(cobrar.saldo_por_antiguedad[std::size_t(AgeBucket::UpTo60)], 580.0));
    QVERIFY(cents(cobrar.saldo_total, 580.0));

    // The same calculation from the other side: what the user owes to suppliers.
    const OwedTable pagar = owed_invoices(_load.cfdis, _load.payments, kEgresos, as_of);
    QCOMPARE(pagar.rows.size(), std::size_t(1));
    const OwedInvoice& x77 = pagar.rows.front();
    QCOMPARE(x77.rfc, QStringLiteral("CCC010101CCC"));
    QVERIFY(cents(x77.total, 2320.0));
    QVERIFY(cents(x77.pagado, 1160.0));
    // 2,320.00 less the half paid on March 20.
    QVERIFY(cents(x77.saldo, 1160.0));
    // From January 10 to April 30: 21 + 29 + 31 + 30 = 111 days, with the leap day of 2024
    // included.
    QCOMPARE(x77.dias, std::optional<qint64>(111));
    QCOMPARE(x77.antiguedad, AgeBucket::Over90);
    QVERIFY(cents(pagar.saldo_por_antiguedad[std::size_t(AgeBucket::Over90)], 1160.0));
}

void TestCashBasis::cancelled_documents_are_void()
{
    // Cancelled: F2, the PUE invoice of February; F3, owed whole; and the
    // Pagos 1.0 receipt that settled F1 in March, which leaves F1 owing.
    const QSet<QString> cancelled = {QStringLiteral("AAAAAAAA-1111-4111-8111-000000000002"),
                                     QStringLiteral("AAAAAAAA-1111-4111-8111-000000000003"),
                                     QStringLiteral("BBBBBBBB-2222-4222-8222-000000000002")};
    // A default Period sets no limit on the months, so the totals cover the whole load.
    const PaymentViews views =
        build_payment_views(_load.cfdis, _load.payments, Period(), QDate(2024, 4, 30), cancelled);
    const CashFigures& total = views.resumen.total;
    // Of the 3,462.00 collected, F2 takes away 1,802.00 and the March receipt 580.00. What remains
    // is the February payment of F1 and the 500.00 without an invoice.
    QVERIFY2(cents(total.ingresos_cobrados, 580.0 + 500.0),
             qPrintable(QString::number(total.ingresos_cobrados)));
    // Only the February half of F1 still carries IVA; the 272.00 of F2 and the 80.00 of March are
    // gone.
    QVERIFY(cents(total.iva_trasladado_cobrado, 80.0));
    // The whole 170.00 came from F2.
    QVERIFY(cents(total.isr_retenido_clientes, 0.0));
    QVERIFY(cents(total.egresos_pagados, 1160.0));
    QCOMPARE(views.por_cobrar.rows.size(), std::size_t(1));
    // The folio matters here: F1 now owes 580.00, the same amount F3 owed, so the balance alone
    // could not tell which invoice is listed.
    QCOMPARE(views.por_cobrar.rows.front().folio, QStringLiteral("1"));
    QVERIFY(cents(views.por_cobrar.saldo_total, 580.0));
    // The receipt keeps its row among the payments.
    QCOMPARE(views.receipts.size(), _load.payments.size());

    // Without cancellations the figures are those of every document.
    const PaymentViews whole =
        build_payment_views(_load.cfdis, _load.payments, Period(), QDate(2024, 4, 30));
    QVERIFY(cents(whole.resumen.total.ingresos_cobrados, 3462.0));
    QVERIFY(cents(whole.por_cobrar.saldo_total, 580.0));
    QCOMPARE(whole.por_cobrar.rows.front().folio, QStringLiteral("3"));
}

void TestCashBasis::labels_stand_in_for_relabelled_records()
{
    // The window keeps a load's records labelled for the RFC of the load and
    // hands the views another RFC's labels beside them: the figures must be
    // those of the records relabelled, for the user and for a counterpart.
    QString counterpart;
    // Takes the issuer of an expense invoice, a supplier for whom that same invoice is income.
    // Seen from that RFC the labels really change.
    for (const CFDI& cfdi : _load.cfdis) {
        if (cfdi.clasificacion == kEgresos)
            counterpart = cfdi.emisor_rfc;
    }
    QVERIFY(!counterpart.isEmpty());
    for (const QString& rfc : {kUser, counterpart}) {
        // The receipts are relabelled for both calls; only the way the invoices get their labels
        // differs between the two results.
        const PaymentList receipts = classify_all_payments(_load.payments, rfc);
        const RecordLabels labels = label_all(_load.cfdis, rfc);
        // The invoices go in with the labels of the original load, and the separate labels must
        // prevail. They are passed by address, so they have to outlive the call.
        const PaymentViews by_labels =
            build_payment_views(_load.cfdis, receipts, Period(), QDate(2024, 4, 30), {}, &labels);
        const PaymentViews relabelled = build_payment_views(classify_all(_load.cfdis, rfc),
                                                            receipts, Period(), QDate(2024, 4, 30));
        const CashFigures& a = by_labels.resumen.total;
        const CashFigures& b = relabelled.resumen.total;
        // Guards against an empty agreement: two results full of zeros would pass every comparison
        // below.
        QVERIFY(a.ingresos_cobrados != 0.0 || a.egresos_pagados != 0.0);
        // QCOMPARE on doubles allows a tiny relative difference, far tighter than cents(), as both
        // sides should do the same sums.
        QCOMPARE(a.ingresos_cobrados, b.ingresos_cobrados);
        QCOMPARE(a.egresos_pagados, b.egresos_pagados);
        QCOMPARE(a.iva_trasladado_cobrado, b.iva_trasladado_cobrado);
        QCOMPARE(a.iva_acreditable_pagado, b.iva_acreditable_pagado);
        QCOMPARE(by_labels.resumen.months.size(), relabelled.resumen.months.size());
        QCOMPARE(by_labels.por_cobrar.rows.size(), relabelled.por_cobrar.rows.size());
        QCOMPARE(by_labels.por_pagar.rows.size(), relabelled.por_pagar.rows.size());
        QCOMPARE(by_labels.por_cobrar.saldo_total, relabelled.por_cobrar.saldo_total);
        QCOMPARE(by_labels.por_pagar.saldo_total, relabelled.por_pagar.saldo_total);
    }
}

namespace {

// Builds a PPD invoice issued by the user on January 5, 2024. Being PPD, it adds nothing to the
// cash figures until a receipt pays it. The total and the IVA are in the invoice's own currency,
// and a rate of 0.0 stands for none stated.
CFDI invoice(const char* uuid, const char* moneda, double tipo_cambio, double total, double iva)
{
    CFDI cfdi = test::make_cfdi(QString::fromLatin1(uuid), kIngresos, total,
                                QStringLiteral("2024-01-05T00:00:00"));
    cfdi.metodo_pago = QStringLiteral("PPD");
    cfdi.moneda = QString::fromLatin1(moneda);
    cfdi.tipo_cambio = tipo_cambio;
    cfdi.iva_trasladado = iva;
    return cfdi;
}

// Builds a receipt with a single payment dated February 1, 2024, already labelled as money
// collected, so no classifier is needed. It states no taxes: whatever IVA the summary reports has
// to be derived from the invoice.
PaymentReceipt receipt(const char* version, const char* moneda, double tipo_cambio, double monto,
                       const QList<RelatedDocument>& documentos)
{
    PaymentReceipt receipt;
    receipt.uuid = QStringLiteral("R");
    receipt.version = QString::fromLatin1(version);
    receipt.clasificacion = kCobro;
    Payment payment;
    payment.fecha = QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC);
    payment.moneda = QString::fromLatin1(moneda);
    payment.tipo_cambio = tipo_cambio;
    payment.monto = monto;
    payment.documentos = documentos;
    receipt.pagos.append(payment);
    return receipt;
}

// Builds the line of a receipt that names the invoice being paid. Without insoluto the receipt
// states no balance, which is not the same as stating 0.0: the first leaves the balance to be
// computed, the second settles the invoice.
RelatedDocument document(const char* uuid, const char* moneda, double tipo_cambio, double pagado,
                         int parcialidad = 1, std::optional<double> insoluto = std::nullopt)
{
    RelatedDocument document;
    document.id_documento = QString::fromLatin1(uuid);
    document.moneda = QString::fromLatin1(moneda);
    document.tipo_cambio = tipo_cambio;
    document.importe_pagado = pagado;
    document.num_parcialidad = parcialidad;
    document.saldo_insoluto = insoluto;
    return document;
}

} // namespace

void TestCashBasis::payment_edge_cases_data()
{
    QTest::addColumn<CfdiList>("cfdis");
    QTest::addColumn<PaymentReceipt>("receipt");
    QTest::addColumn<double>("ingresos");
    QTest::addColumn<double>("iva");
    QTest::addColumn<qint64>("sin_tipo_cambio");

    // Half of this invoice is 58 USD, and half of its IVA is 8 USD. The invoice's own rate of 17
    // must not be used for money collected at another rate.
    const CfdiList usd_invoice{invoice("U", "USD", 17.0, 116.0, 16.0)};
    // 58 USD paid in USD at 18: half the invoice, IVA 8 USD = 144 pesos.
    QTest::newRow("Pagos 1.0 in dollars for a dollar invoice")
        << usd_invoice << receipt("1.0", "USD", 18.0, 58.0, {document("u", "USD", 0.0, 58.0)})
        << 1044.0 << 144.0 << qint64(0);
    // 1,044 pesos pay 58 USD (TipoCambioDR 0.0555…: dollars per peso).
    QTest::newRow("Pagos 1.0 in pesos for a dollar invoice")
        << usd_invoice
        << receipt("1.0", "MXN", 0.0, 1044.0, {document("U", "USD", 58.0 / 1044.0, 58.0)}) << 1044.0
        << 144.0 << qint64(0);
    // The income is already in pesos and counts in full; only the IVA needs the missing rate to be
    // converted.
    QTest::newRow("Pagos 1.0 across currencies without TipoCambioDR leaves the IVA out")
        << usd_invoice << receipt("1.0", "MXN", 0.0, 1044.0, {document("U", "USD", 0.0, 58.0)})
        << 1044.0 << 0.0 << qint64(0);
    // With no rate the 58 USD cannot be expressed in pesos, so they add nothing and raise
    // sin_tipo_cambio instead.
    QTest::newRow("a payment in dollars without TipoCambioP is left out and counted")
        << usd_invoice << receipt("1.0", "USD", 0.0, 58.0, {document("U", "USD", 0.0, 58.0)}) << 0.0
        << 0.0 << qint64(1);
    // Older names of the peso are pesos on either side: the same currency.
    QTest::newRow("Pagos 1.0 in M.N. for an invoice in Pesos")
        << CfdiList{invoice("P", "Pesos", 0.0, 1160.0, 160.0)}
        << receipt("1.0", "M.N.", 0.0, 580.0, {document("P", "MXN", 0.0, 580.0)}) << 580.0 << 80.0
        << qint64(0);
    // The share would be 10 / 0; the payment still counts as income, but no IVA is taken from it.
    QTest::newRow("an invoice of total zero gives no share")
        << CfdiList{invoice("Z", "MXN", 0.0, 0.0, 16.0)}
        << receipt("1.0", "MXN", 0.0, 10.0, {document("Z", "MXN", 0.0, 10.0)}) << 10.0 << 0.0
        << qint64(0);
}

void TestCashBasis::payment_edge_cases()
{
    QFETCH(CfdiList, cfdis);
    QFETCH(PaymentReceipt, receipt);
    QFETCH(double, ingresos);
    QFETCH(double, iva);
    QFETCH(qint64, sin_tipo_cambio);
    // One receipt makes the whole payment list, and without a Period every month is included.
    const CashSummary summary = cash_basis_summary(cfdis, {receipt});
    QVERIFY2(cents(summary.total.ingresos_cobrados, ingresos),
             qPrintable(QString::number(summary.total.ingresos_cobrados)));
    QVERIFY2(cents(summary.total.iva_trasladado_cobrado, iva),
             qPrintable(QString::number(summary.total.iva_trasladado_cobrado)));
    QCOMPARE(summary.total.sin_tipo_cambio, sin_tipo_cambio);
    // Each row names an invoice that is loaded, so a count here would mean the UUID was not
    // matched.
    QCOMPARE(summary.total.pagos_sin_factura, qint64(0));
}

void TestCashBasis::balance_rules_data()
{
    QTest::addColumn<PaymentList>("payments");
    QTest::addColumn<double>("pagado");
    QTest::addColumn<double>("saldo"); // negative: not listed

    // The Monto is 0.0 because these rows concern balances, which must follow the amount paid
    // stated on each document.
    const auto one = [](QList<RelatedDocument> documents) {
        return receipt("2.0", "MXN", 1.0, 0.0, documents);
    };
    QTest::newRow("no receipt") << PaymentList{} << 0.0 << 1000.0;
    // 1,000 − 300 − 200 = 500, with the payments joined although one receipt writes the UUID in
    // lower case.
    QTest::newRow("no stated balance: total minus paid")
        << PaymentList{one({document("I", "MXN", 0, 300.0)}), one({document("i", "MXN", 0, 200.0)})}
        << 500.0 << 500.0;
    // Instalment 3 comes first in the list and still wins with 600; total minus paid would give
    // 800, so the stated balance goes before the sum.
    QTest::newRow("the highest instalment's balance, whatever the order")
        << PaymentList{one({document("I", "MXN", 0, 100.0, 3, 600.0)}),
                       one({document("I", "MXN", 0, 100.0, 1, 900.0)})}
        << 200.0 << 600.0;
    // Both receipts claim instalment 2, so the order of the list decides: 700 stays and 800 is
    // ignored.
    QTest::newRow("the first one met on a tie")
        << PaymentList{one({document("I", "MXN", 0, 100.0, 2, 700.0)}),
                       one({document("I", "MXN", 0, 100.0, 2, 800.0)})}
        << 200.0 << 700.0;
    // Only 10 of 1,000 was paid, yet the stated balance of zero takes the invoice off the list.
    QTest::newRow("a stated zero settles it whatever was paid")
        << PaymentList{one({document("I", "MXN", 0, 10.0, 1, 0.0)})} << 10.0 << -1.0;
    // 1,000 − 1,200 is below zero, and an overpaid invoice is not listed with a negative balance.
    QTest::newRow("overpaid") << PaymentList{one({document("I", "MXN", 0, 1200.0)})} << 1200.0
                              << -1.0;
}

void TestCashBasis::balance_rules()
{
    QFETCH(PaymentList, payments);
    QFETCH(double, pagado);
    QFETCH(double, saldo);
    const CfdiList cfdis{invoice("I", "MXN", 0.0, 1000.0, 0.0)};
    // The as-of date is the invoice's own date, so its age is 0 days and falls in UpTo30.
    const OwedTable table = owed_invoices(cfdis, payments, kIngresos, QDate(2024, 1, 5));
    // A settled invoice has no row from which to read the amount paid, so the test ends here.
    if (saldo < 0) {
        QVERIFY(table.rows.empty());
        return;
    }
    QCOMPARE(table.rows.size(), std::size_t(1));
    QVERIFY(cents(table.rows.front().pagado, pagado));
    QVERIFY(cents(table.rows.front().saldo, saldo));
    // An invoice zero days old belongs to the first bucket.
    QCOMPARE(table.rows.front().antiguedad, AgeBucket::UpTo30);
}

void TestCashBasis::pagos10_receipt_without_imppagado_data()
{
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<double>("pagado_f1");
    QTest::addColumn<double>("saldo_f1");
    QTest::addColumn<double>("iva_abril");

    // F1 (1,160.00, IVA 160.00, PPD) is paid 580.00 on April 10 by a Pagos
    // 1.0 receipt stating neither ImpPagado nor ImpSaldoInsoluto.
    QTest::newRow("one document: the Monto paid it, IVA 160 × 580 / 1,160")
        << u"pagos10_monto/un_documento.xml"_s << 580.0 << 580.0 << 80.0;
    // The same Monto shared by F1 and F3 in shares nobody wrote down.
    QTest::newRow("two documents: nothing paid to either")
        << u"pagos10_monto/dos_documentos.xml"_s << 0.0 << 1160.0 << 0.0;
}

void TestCashBasis::pagos10_receipt_without_imppagado()
{
    QFETCH(QString, receipt);
    QFETCH(double, pagado_f1);
    QFETCH(double, saldo_f1);
    QFETCH(double, iva_abril);
    CfdiList cfdis;
    // F1 and F3 are both loaded in both rows, so the receipt with two documents finds each of its
    // invoices.
    for (const char* name :
         {"payments/factura_ppd_emitida.xml", "payments/factura_ppd_sin_pagos.xml"}) {
        const ParsedCfdi parsed = parse_cfdi(data_path(QString::fromLatin1(name)));
        // Must hold before the result is dereferenced below.
        QVERIFY(parsed.cfdi);
        cfdis.append(*parsed.cfdi);
    }
    // parse_cfdi is given no RFC, so the invoices have to be classified here before owed_invoices
    // can select the kIngresos ones.
    cfdis = classify_all(cfdis, kUser);
    const ParsedCfdi parsed = parse_cfdi(data_path(receipt));
    QVERIFY(parsed.payment);
    // The receipt needs the same step to be recognised as money collected by the user.
    const PaymentList payments = classify_all_payments({*parsed.payment}, kUser);

    const OwedTable owed = owed_invoices(cfdis, payments, kIngresos, QDate(2024, 4, 30));
    // Searched by folio because F3 is still owing in the one-document case and shares the table
    // with F1.
    const auto f1 = std::find_if(owed.rows.begin(), owed.rows.end(),
                                 [](const OwedInvoice& row) { return row.folio == u"1"_s; });
    QVERIFY(f1 != owed.rows.end());
    QVERIFY2(cents(f1->pagado, pagado_f1), qPrintable(QString::number(f1->pagado)));
    QVERIFY2(cents(f1->saldo, saldo_f1), qPrintable(QString::number(f1->saldo)));

    const CashSummary summary = cash_basis_summary(cfdis, payments);
    // Both invoices are PPD, so their own months give no row and only the April payment does.
    QCOMPARE(summary.months.size(), std::size_t(1));
    QCOMPARE(summary.months.front().key(), u"2024-04"_s);
    const CashFigures& abril = summary.months.front().figures;
    // The same in both rows: the Monto came in whichever invoices it paid, and only the IVA
    // depends on knowing the shares.
    QVERIFY(cents(abril.ingresos_cobrados, 580.0));
    QVERIFY2(cents(abril.iva_trasladado_cobrado, iva_abril),
             qPrintable(QString::number(abril.iva_trasladado_cobrado)));
}

QTEST_GUILESS_MAIN(TestCashBasis)
#include "tst_cash_basis.moc"
