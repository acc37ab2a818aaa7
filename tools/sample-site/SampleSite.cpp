/*
 * Builds the sample site by having each part register its routes at construction; the order
 * counts, since later registrations win where paths overlap.
 */
#include "SampleSite.h"

using namespace Qt::StringLiterals;

namespace sample {

SampleSite::SampleSite(QObject* parent)
    : SampleServer(parent)
{
    registerJournalPages(*this);
    registerDownloadCases(*this);
    registerMisbehavingCases(*this);
    registerLoginPages(*this);
    registerMakerPages(*this);
}

QString SampleSite::latestVersion() { return u"1.5.0"_s; }

} // namespace sample
