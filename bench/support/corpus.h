// A deterministic folder of realistic CFDI files for the benchmarks.
#pragma once

#include <QByteArray>
#include <QString>

namespace kontaro::bench {

// The RFC that the generated invoices are issued by or to.
inline const char kCorpusUserRfc[] = "ZOR010101AB1";

// What a scan of the corpus must find.
struct CorpusSummary {
    int files = 0;
    int accepted = 0;   // stamped invoices of a type other than "P", each UUID once
    int invalid = 0;    // broken, not a CFDI, payments, unstamped
    int duplicates = 0; // a second file with an accepted UUID
    int cfdi33 = 0;     // accepted version-3.3 invoices
    int concepts = 0;   // concepts of the accepted invoices
    int payments = 0;   // stamped payment receipts with a payments complement
    qint64 bytes = 0;
};

// Writes `count` files under `dir` (created, nested folders inside); the
// same seed and count always give the same bytes. Versions 4.0 and 3.3 with
// long seals and certificates (3–8 KB each), 1–6 concepts, IVA, some
// withholdings and IEPS, names with accents, "Ñ" and "&"; a share of broken,
// repeated, payment and unstamped files. Returns false when a file cannot
// be written. With `currency_mix` the non-payment invoices also come in EUR,
// in lower-case codes and in foreign currencies without a usable TipoCambio
// (such a corpus leaves no marker); without it the bytes are those of
// earlier versions. With `payments` one document in five is a stamped
// payment receipt with a Pagos 2.0 (or, for CFDI 3.3, Pagos 1.0) complement
// paying one to three invoices (such a corpus leaves no marker either).
bool write_corpus(const QString& dir, quint64 seed, int count, CorpusSummary& summary,
                  bool currency_mix = false, bool payments = false);

// The name of the marker file write_corpus() leaves in `dir`, holding the
// seed, the count and the summary; it is not an .xml file.
QString corpus_marker(const QString& dir);

// Reads the marker: true when `dir` holds a complete corpus of this seed and count.
bool read_corpus_marker(const QString& dir, quint64 seed, int count, CorpusSummary& summary);

} // namespace kontaro::bench
