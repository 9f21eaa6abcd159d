# Debian packages: the toolchain, the libraries the code links, and the
# independent tools the tests check outputs with.
apt_install \
  build-essential cmake pkg-config ninja-build \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libfmt-dev nlohmann-json3-dev libpcre2-dev libonig-dev libutf8proc-dev \
  libqpdf-dev qpdf libzip-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev \
  libssl-dev libbrotli-dev \
  libopenjp2-7 liblcms2-2 libfreetype6 libicu72 libabsl20220623 libjpeg62-turbo zlib1g \
  python3-onnx python3-numpy python3-pil python3-reportlab python3-cairo python3-docx \
  fonts-dejavu-core fonts-liberation poppler-utils tesseract-ocr tesseract-ocr-eng sentencepiece \
  openssl ca-certificates nodejs \
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth
