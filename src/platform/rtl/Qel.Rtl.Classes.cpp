/*
 * Keeps an ownership tree of components and a list of text lines that reports its changes. A
 * TComponent given an owner registers itself in the owner's list, and deleting the owner deletes
 * every owned component, each of which unlinks itself from the owner as it goes. Free
 * notifications are kept in both directions, so whichever of two linked components is destroyed
 * first can reach the other and send it opRemove. TStrings keeps its lines in FLines and routes
 * each change through Changed, which holds back OnChange while an update is open.
 */
#include "Qel.Rtl.Classes.h"

#include "Qel.Rtl.Exceptions.h"

#include <algorithm>

namespace {

template <typename T> bool Contains(const std::vector<T*>& aList, const T* aItem) {
  return std::find(aList.begin(), aList.end(), aItem) != aList.end();
}

template <typename T> void Erase(std::vector<T*>& aList, const T* aItem) {
  aList.erase(std::remove(aList.begin(), aList.end(), aItem), aList.end());
}

[[noreturn]] void IndexError(int aIndex) {
  throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

} // namespace

// --- TComponent -------------------------------------------------------------------------------

TComponent::TComponent(TComponent* aOwner) {
  if (aOwner)
    aOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  // Each owned component's destructor calls RemoveComponent on this object, so FComponents is
  // empty afterwards.
  DestroyComponents();
  // Copy: a notified component may remove itself from the list while we walk it.
  const std::vector<TComponent*> lNotifies = FFreeNotifies;
  for (TComponent* lOther : lNotifies) {
    // Unlinking first keeps the other component's list from holding a pointer to this object once
    // it is gone.
    lOther->RemoveFreeNotify(this);
    lOther->Notification(this, opRemove);
  }
  if (FOwner)
    FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int aIndex) const {
  if (aIndex < 0 || aIndex >= ComponentCount())
    IndexError(aIndex);
  return FComponents[static_cast<size_t>(aIndex)];
}

void TComponent::FreeNotification(TComponent* aComponent) {
  if (!aComponent || aComponent == this)
    return;
  AddFreeNotify(aComponent);
  // Both sides record the link, so either destructor can find and notify the other.
  aComponent->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* aComponent) {
  if (!aComponent)
    return;
  RemoveFreeNotify(aComponent);
  aComponent->RemoveFreeNotify(this);
}

void TComponent::Notification(TComponent* /*aComponent*/, TOperation /*aOperation*/) {}

void TComponent::DestroyComponents() {
  // Each component removes itself from FComponents in its destructor.
  while (!FComponents.empty()) {
    // The loop ends only because each delete takes the component out of FComponents through its
    // destructor.
    TComponent* lComponent = FComponents.back();
    delete lComponent; // the owner model is the one place that frees by hand
  }
}

void TComponent::InsertComponent(TComponent* aComponent) {
  aComponent->FOwner = this;
  FComponents.push_back(aComponent);
  Notification(aComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* aComponent) {
  Erase(FComponents, aComponent);
  aComponent->FOwner = nullptr;
  Notification(aComponent, opRemove);
}

void TComponent::AddFreeNotify(TComponent* aComponent) {
  // Duplicates are skipped, so a pair is notified once however often FreeNotification is called.
  if (!Contains(FFreeNotifies, aComponent))
    FFreeNotifies.push_back(aComponent);
}

void TComponent::RemoveFreeNotify(TComponent* aComponent) {
  Erase(FFreeNotifies, aComponent);
}

// --- TStrings ---------------------------------------------------------------------------------

const QString& TStrings::Strings(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    IndexError(aIndex);
  return FLines[aIndex];
}

void TStrings::SetStrings(int aIndex, const QString& aValue) {
  if (aIndex < 0 || aIndex >= Count())
    IndexError(aIndex);
  FLines[aIndex] = aValue;
  Changed();
}

int TStrings::Add(const QString& aLine) {
  FLines.append(aLine);
  Changed();
  // The index of the appended line: with two lines already present this returns 2.
  return Count() - 1;
}

void TStrings::AddStrings(const QStringList& aLines) {
  FLines.append(aLines);
  Changed();
}

void TStrings::Delete(int aIndex) {
  if (aIndex < 0 || aIndex >= Count())
    IndexError(aIndex);
  FLines.removeAt(aIndex);
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list fires no change.
  if (FLines.isEmpty())
    return;
  FLines.clear();
  Changed();
}

int TStrings::IndexOf(const QString& aLine) const {
  for (int i = 0; i < Count(); ++i)
    if (FLines[i].compare(aLine, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TStrings::Text() const {
  QString lResult;
  for (const QString& lLine : FLines)
    lResult += lLine + QStringLiteral("\r\n");
  return lResult;
}

void TStrings::SetText(const QString& aText) {
  // Split by hand: a regular expression gives up on text that is not valid UTF-16 (a lone
  // surrogate from a damaged file) and would leave such a text in one piece.
  QStringList lLines;
  qsizetype lStart = 0;
  // CR, LF and CR LF each end a line: "a\r\nb\n" yields "a", "b" and a trailing empty piece.
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c != u'\r' && c != u'\n')
      continue;
    lLines << aText.mid(lStart, i - lStart);
    if (c == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n')
      ++i;
    lStart = i + 1;
  }
  lLines << aText.mid(lStart);
  // Dropping the empty piece after a final line break keeps "a\n" at one line; empty text gives no
  // lines.
  if (lLines.last().isEmpty())
    lLines.removeLast();
  FLines = lLines;
  Changed();
}

QString TStrings::Values(const QString& aName) const {
  const int lIndex = IndexOfName(aName);
  // Skips the name and its "=": "Port=5432" read with "port" gives "5432".
  return lIndex < 0 ? QString() : FLines[lIndex].mid(aName.size() + 1);
}

void TStrings::SetValues(const QString& aName, const QString& aValue) {
  const int lIndex = IndexOfName(aName);
  // An empty value removes the pair instead of storing "Name=".
  if (aValue.isEmpty()) {
    if (lIndex >= 0)
      Delete(lIndex);
    return;
  }
  const QString lLine = aName + u'=' + aValue;
  if (lIndex < 0)
    Add(lLine);
  else
    SetStrings(lIndex, lLine);
}

void TStrings::BeginUpdate() {
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (FUpdateCount == 0)
    return;
  // Only the outermost EndUpdate fires, and only once, however many changes happened in between.
  if (--FUpdateCount == 0 && FChangedInUpdate) {
    FChangedInUpdate = false;
    Changed();
  }
}

void TStrings::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange)
    OnChange();
}

int TStrings::IndexOfName(const QString& aName) const {
  for (int i = 0; i < Count(); ++i) {
    const qsizetype lEq = FLines[i].indexOf(u'=');
    // The "=" must sit right after the name, so "Port=1" matches "port" but not "po". A line
    // without "=" never matches.
    if (lEq == aName.size() && FLines[i].startsWith(aName, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}
