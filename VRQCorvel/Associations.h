// The two-ended association classes of the array-controller model, one
// descriptor and one class name each. End A and end B are the constructor's
// third and fourth arguments; the path end of a computer-system association
// is copied, handler ends are kept and asked for their paths at every use.
#ifndef VRQCORVEL_ASSOCIATIONS_H
#define VRQCORVEL_ASSOCIATIONS_H

#include "ArrayModel.h"

namespace VRQ {

namespace AssocExtras {
// Stands in for a null pointer. DescribedAssociation calls the descriptor's extras function
// without testing it, so an association with nothing to add still needs a function that can be
// called. It is inline because this header may be included in several translation units, each of
// which would otherwise define it again.
inline void none(CmpiCpp::CmpiInstance &, unsigned) {}
// Firmware of an element: "ElementSoftwareStatus" [2, 6] (current, installed),
// "UpgradeCondition" 3.
void installedFirmware(CmpiCpp::CmpiInstance &instance, unsigned);
// "DeviceAccess" 2 (read-write), "DeviceNumber" the volume number in decimal.
void protocolControllerVolume(CmpiCpp::CmpiInstance &instance, unsigned lun);
// "IsCurrent" 1, "IsDefault" 1.
void volumeSetting(CmpiCpp::CmpiInstance &instance, unsigned);
} // namespace AssocExtras

// Each use makes two things: a constant named after the class with "Descriptor" appended, and an
// alias for DescribedAssociation instantiated on that constant. For VRQ_CVArraySystemDAPort these
// are VRQ_CVArraySystemDAPortDescriptor and a class whose name string is
// "VRQ_CVArraySystemDAPort", because #cls turns the argument into text. Renaming the C++ class
// therefore also renames the CIM class. The constant is inline so that it is one object across
// translation units; the template takes it by reference, and separate copies would give separate
// class types.
#define VRQ_CV_ASSOCIATION(cls, roleA, roleB, first, extras)                                                           \
    inline constexpr AssociationDescriptor cls##Descriptor{#cls, roleA, roleB, TwoEndedAssociation::first, extras};    \
    using cls = DescribedAssociation<cls##Descriptor>;

// class, role of end A, role of end B, end holding the first key, extras
VRQ_CV_ASSOCIATION(VRQ_CVComputerSystemArraySystem, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPhysicalPackageArraySystem, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVProductPhysicalPackage, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPhysicalPackagePortController, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemPortController, "SameElement", "SystemElement", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArrayControllerPhysicalPackageArrayController, "Antecedent", "Dependent", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVComputerSystemPortController, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemArrayController, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPhysicalPackageArrayControllerPhysicalPackage, "GroupComponent", "PartComponent", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPhysicalPackageArraySystemLocation, "Element", "PhysicalLocation", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation, "Element", "PhysicalLocation",
                   FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemDAPort, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDAPortSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemSCSIProtocolController, "GroupComponent", "PartComponent", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVSCSIProtocolEndpointSCSIProtocolController, "AvailableSAP", "ManagedElement", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemFirmware, "System", "InstalledSoftware", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVFirmwareArraySystem, "Antecedent", "Dependent", FirstKeyB, AssocExtras::installedFirmware)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemStorageVolume, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVSCSIProtocolControllerStorageVolume, "Antecedent", "Dependent", FirstKeyB,
                   AssocExtras::protocolControllerVolume)
VRQ_CV_ASSOCIATION(VRQ_CVStorageVolumeStorageSetting, "ManagedElement", "SettingData", FirstKeyA,
                   AssocExtras::volumeSetting)
// Storage collection and drives.
VRQ_CV_ASSOCIATION(VRQ_CVStorageSpecificCollectionArraySystem, "Collection", "Member", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageGroupHostedCollection, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemDiskDrive, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskDriveDiskDriveFirmware, "Dependent", "Antecedent", FirstKeyA,
                   AssocExtras::installedFirmware)
// Enclosures, drive cages, packages, locations and the firmware below the controller.
VRQ_CV_ASSOCIATION(VRQ_CVPhysicalPackageStorageEnclosure, "GroupComponent", "PartComponent", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageEnclosureEnclosureLocation, "Element", "PhysicalLocation", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageEnclosureStorageEnclosureProcessor, "Antecedent", "Dependent", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemStorageEnclosureProcessor, "GroupComponent", "PartComponent", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageEnclosureProcessorEnclosureFirmware, "Dependent", "Antecedent", FirstKeyA,
                   AssocExtras::installedFirmware)
VRQ_CV_ASSOCIATION(VRQ_CVDriveCageDriveCageLocation, "Element", "PhysicalLocation", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageEnclosureDriveCage, "GroupComponent", "PartComponent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDriveCageDiskPhysicalPackage, "GroupComponent", "PartComponent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskPhysicalPackageDiskDrive, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskPhysicalPackageDiskDriveLocation, "Element", "PhysicalLocation", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVVoskCarrierAppElementFirmwareIdentity, "Dependent", "Antecedent", FirstKeyA,
                   AssocExtras::installedFirmware)
VRQ_CV_ASSOCIATION(VRQ_CVVoskCarrierAppInstalledFirmwareIdentity, "System", "InstalledSoftware", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVVoskCarrierBootldrElementFirmwareIdentity, "Dependent", "Antecedent", FirstKeyA,
                   AssocExtras::installedFirmware)
VRQ_CV_ASSOCIATION(VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity, "System", "InstalledSoftware", FirstKeyA,
                   AssocExtras::none)

// SAS connectivity, driver identity, extent and cache-pair associations (the
// enclosure and carrier-firmware ones are above).
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemISASPort, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemISASSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVISASPortISASSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPortControllerISASPort, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemTSASPort, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemTSASSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVTSASPortTSASSCSIProtocolEndpoint, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskDriveTSASSCSIProtocolEndpoint, "ManagedElement", "AvailableSAP", FirstKeyB,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVInstalledSoftwareIdentityDriver, "System", "InstalledSoftware", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVElementSoftwareIdentityDriver, "Antecedent", "Dependent", FirstKeyB,
                   AssocExtras::installedFirmware)
// The cache pair owns its two volumes (copies of the collection's).
inline constexpr AssociationDescriptor VRQ_CVCacheVolumeStorageVolumeDescriptor{
    "VRQ_CVCacheVolumeStorageVolume", "Dependent", "Antecedent", TwoEndedAssociation::FirstKeyA, AssocExtras::none};
using VRQ_CVCacheVolumeStorageVolume = OwningAssociation<VRQ_CVCacheVolumeStorageVolumeDescriptor>;

// Storage model: pools, capabilities, extents, volumes, redundancy sets and
// statistics.
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemStoragePool, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemPrimordialPool, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStoragePoolStorageExtent, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVPrimordialPoolStorageCapabilities, "ManagedElement", "Capabilities", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStoragePoolStorageCapabilities, "ManagedElement", "Capabilities", FirstKeyA,
                   AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVArraySystemStorageExtent, "GroupComponent", "PartComponent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskDriveStorageExtent, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageExtentStorageVolume, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVSpareExtentStorageRedundancySet, "Antecedent", "Dependent", FirstKeyB, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVSpareExtentStorageExtent, "Antecedent", "Dependent", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVStorageRedundancySetStorageExtent, "Collection", "Member", FirstKeyA, AssocExtras::none)
VRQ_CV_ASSOCIATION(VRQ_CVDiskDriveMediaAccessStatData, "ManagedElement", "Stats", FirstKeyA, AssocExtras::none)

#undef VRQ_CV_ASSOCIATION

// Space consumed, in bytes, as the two pool associations report it: never
// below 0.
namespace SpaceConsumed {
// The controller's drives: total minus remaining capacity.
uint64_t ofPrimordialPool(CorvelController *cv);
// The bytes the controller's logical drives consume.
uint64_t ofVolumes(CorvelController *cv);
} // namespace SpaceConsumed

// An association that adds "SpaceConsumed" of its controller (the fifth
// constructor argument, not owned) after its references.
template <const AssociationDescriptor &D, uint64_t (*Space)(CorvelController *)>
class SpaceConsumedAssociation : public DescribedAssociation<D> {
public:
    // Only four arguments go on to the base, so its own fifth one, the number for the extras
    // function, keeps its default of 0; here the fifth place belongs to the controller. The ends
    // follow the base's rules: handlers are kept without ownership and paths are copied. The
    // controller must be non-null and must outlive this object, because it is used whenever the
    // extra properties are added, not here.
    SpaceConsumedAssociation(Logger &log, const std::string &nameSpace, AssociationEnd a, AssociationEnd b,
                             CorvelController *cv)
        : DescribedAssociation<D>(log, nameSpace, std::move(a), std::move(b)), _cv(cv)
    {
    }

protected:
    // Replaces the version in DescribedAssociation, so the descriptor's extras function isn't
    // called for these classes, and one given there would have no effect. The figure is not stored
    // at construction: it is worked out during this call, so an instance built later reflects the
    // controller's disk lists as they are by then.
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override
    {
        // Space is a template argument, so the function is fixed for each class at compile time
        // and no pointer to it is stored. The cast gives the property the CIM type uint64, which
        // byte counts need: a 32-bit value would end just below 4 GiB. For the primordial pool,
        // drives with 1000 bytes in total and 400 remaining report 600.
        instance.addProperty("SpaceConsumed", CMPIUint64(Space(_cv)));
    }

private:
    // The pointer itself is const, so an association stays with the controller it was made for.
    // Destroying the association leaves the controller untouched, which allows several
    // associations to share one.
    CorvelController *const _cv;
};

// Differs from the plain association macro in its last argument, which is a function returning
// bytes instead of one adding properties. The descriptor's extras entry is still filled with
// AssocExtras::none, because the structure has that field and the base class refers to it in its
// own override. The space function becomes part of the type, so two classes with different
// functions are distinct types even if their roles match. Like the other macro it is undefined
// after use, which keeps it out of files that include this header.
#define VRQ_CV_SPACE_ASSOCIATION(cls, roleA, roleB, first, space)                                                      \
    inline constexpr AssociationDescriptor cls##Descriptor{#cls, roleA, roleB, TwoEndedAssociation::first,             \
                                                           AssocExtras::none};                                         \
    using cls = SpaceConsumedAssociation<cls##Descriptor, space>;

// The two classes measure space at different levels. The first looks at the drives and reports the
// capacity no longer remaining on them; the second adds up the physical bytes taken by the logical
// drives. The figures come from different disk lists and need not be equal. The end with the first
// key differs too: it is end B, the "Dependent" role, for the first class and end A, the
// "Antecedent" role, for the second. Callers must pass the ends in that role order, since both
// parameters have the same type and a swap would compile.
VRQ_CV_SPACE_ASSOCIATION(VRQ_CVPrimordialPoolStoragePool, "Antecedent", "Dependent", FirstKeyB,
                         SpaceConsumed::ofPrimordialPool)
VRQ_CV_SPACE_ASSOCIATION(VRQ_CVStoragePoolStorageVolume, "Antecedent", "Dependent", FirstKeyA,
                         SpaceConsumed::ofVolumes)

#undef VRQ_CV_SPACE_ASSOCIATION

} // namespace VRQ

#endif
