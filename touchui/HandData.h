#pragma once
// The model the host widget's setModel slot takes. It carries nothing: the
// touch pages keep their own state.

#include <QMetaType>

struct HandData {
};

Q_DECLARE_METATYPE(HandData)
