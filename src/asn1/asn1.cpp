// DER/BER reading.
