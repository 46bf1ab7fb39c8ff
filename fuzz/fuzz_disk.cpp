#include "fuzz/fuzz_disk.h"
#include "devices/sio.h"

void Fuzz_SerialCommand(int drive, uint8_t command, uint8_t aux1, uint8_t aux2, const uint8_t *data,
                        size_t size) {
    uint8_t frame[4] = {(uint8_t)(0x30 + drive), command, aux1, aux2};
    SwitchCommandFrame(1);
    for (uint8_t b : frame)
        SIO_PutByte(b);
    SIO_PutByte(SIO_ChkSum(frame, 4));
    SwitchCommandFrame(0);
    SIO_GetByte(); // the acknowledgement: the command is carried out
    // A data frame the drive waits for (its last byte is the checksum of the others).
    uint8_t sum_of[257];
    int n = 0;
    while (TransferStatus == XFER_WRITE && n < 257) {
        if (DataIndex + 1 == ExpectedBytes) {
            SIO_PutByte(SIO_ChkSum(sum_of, n));
            break;
        }
        sum_of[n] = size ? data[n % size] : (uint8_t)(n * 7);
        SIO_PutByte(sum_of[n++]);
    }
    for (int i = 0; i < 600 && TransferStatus != XFER_IDLE; i++)
        SIO_GetByte();
}
