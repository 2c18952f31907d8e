# The SAS adapter at 0000:0a:00.0 (mpt2sas, board 0x3373103C: no model of
# its own, so the generic SAS model 2): the server's drive cage behind an
# expander backplane on phy 0, with its enclosure processor on the
# expander's virtual phy 12; two SAS disks and a SATA disk in bays 1-3.
board 0x3373103C
serial "PDNLH0BRH4C1D2"
firmware 20 0 7 0
bios 7 39 2 0
pci 10 0 0
status 1
host 3
driver "mpt2sas" "LSI SAS 2 driver" 20 100 0 0
phy 0 500605B00A1B2C30 x1
expander x1 500605B00A1B2CFF vendor "ORVA" model "SAS BACKPLANE" firmware "1.06" phys 13
virtual-phy x1 12 e1
enclosure e1 500605B00A1B2CFE vendor "ORVA" model "SFF CAGE" firmware "1.06" serial "CZ3R4K0B0E" slots 8
psu e1 1
fan e1 1 1
temp e1 1
disk r1 5000C5009A3B0001 vendor "ORVA" model "EG0900FBVFQ" firmware "HPDC" serial "WFK0A1B2" blocks 1758174768 rpm 10000
link x1 0 r1
bay e1 1 r1
disk r2 5000C5009A3B0002 vendor "ORVA" model "EG0900FBVFQ" firmware "HPDC" serial "WFK0A1B3" blocks 1758174768 rpm 10000
link x1 1 r2
bay e1 2 r2
sata-disk r3 4433221103000000 model "MB2000GCWDA" firmware "HPGI" serial "Z1X2C3V4" blocks 3907029168 rpm 7200
link x1 2 r3
bay e1 3 r3
