#pragma once
// The self-extracting program (src/sfx), built into this program: what MakeSFX and
// ConvertToSFX put in front of a cabinet.

#include <QByteArray>

QByteArray SfxStub();
