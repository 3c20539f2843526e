#pragma once
// What recording and analysis hand to the interface for display. Both records
// travel by value (also in queued signals). The pointer and count fields are
// what readers use; the owner beside the pointer keeps the array alive for as
// long as any copy of the record exists, and frees it with the last copy.

#include <QMetaType>

#include <cstdint>
#include <memory>

// The magnitude spectrum of one base-frequency estimate.
struct AnalyzeDataView {
    const double* magnitudes = nullptr; // one per bin
    int32_t count = 0;                  // number of bins: half the transform size
    int32_t peakBin = 0;                // the bin the estimate chose
    double largest = 0.0;               // the largest magnitude (0 when all are 0)
    std::shared_ptr<const double[]> owner;
};

// The magnitudes of one raw take and where its kept sound starts.
struct RecordView {
    const double* values = nullptr; // |value| of every recorded value
    int32_t count = 0;              // number of recorded values
    int32_t onset = 0;              // first kept value (0 when no onset was found)
    int32_t last = 0;               // count - 1
    double scale = 1.0;
    std::shared_ptr<const double[]> owner;
};

// Registers both records for queued signals; safe to call repeatedly.
void velmoraRegisterRecordingTypes();

Q_DECLARE_METATYPE(AnalyzeDataView)
Q_DECLARE_METATYPE(RecordView)
