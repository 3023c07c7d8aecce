// Large record lists on huge pages. A load writes its records into memory
// it has never touched; on 4 KiB pages that is a fault per page (a million
// invoices: hundreds of thousands), and on a virtual machine each fault is
// a trip through the hypervisor. 2 MiB pages cut the faults five hundredfold.
#pragma once

#include <QList>

#include <cstddef>

namespace kontaro {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages as they are first written. Only advice: where the system
// does not offer huge pages nothing changes.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Gives `list` room for `count` elements, on huge pages where it is large
// enough to span them. Pages reserved and never written cost no memory.
// The elements already there move to the new room once it is advised, so
// that they too are written onto huge pages. Room the system refuses (a
// limit on address space) is not made (QList gives back an empty room): the
// list then grows as it would have.
template <typename T> void reserve_on_huge_pages(QList<T>& list, qsizetype count)
{
    if (count <= list.capacity())
        return;
    QList<T> room;
    room.reserve(count);
    prefer_huge_pages(room.constData(), std::size_t(room.capacity()) * sizeof(T));
    room.append(std::move(list));
    list = std::move(room);
}

} // namespace kontaro
