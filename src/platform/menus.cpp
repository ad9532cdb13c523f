// placeholder until this part of the platform layer is written
