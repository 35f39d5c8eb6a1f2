// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>

namespace brindle {

// How one click's work ended.
enum class Outcome
{
    Done,
    Cancelled, // the user stopped it: a dialog, a question or Cancel
    Failed     // the user was told why
};

} // namespace brindle

Q_DECLARE_METATYPE(brindle::Outcome)
