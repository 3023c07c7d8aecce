/*
 * Keeps the URLs of a drag that name a local path, in order and with repeats; none gives an empty
 * list.
 */
#include "gui/dropped_paths.h"

#include <QMimeData>
#include <QUrl>

namespace kontaro {

QStringList dropped_paths(const QMimeData& data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace kontaro
