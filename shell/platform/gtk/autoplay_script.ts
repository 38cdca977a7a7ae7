// WebKitGTK 2.50 with GStreamer keeps a video played from a blob: URL at HAVE_FUTURE_DATA, so the
// `autoplay` attribute, which waits for HAVE_ENOUGH_DATA, never starts it, while play() works at
// once. The desktop window injects this script so that an autoplay video starts as soon as it can
// play, once per source; the page's own code does not change. Remove this script and its
// injection once the WebKitGTK the studio ships with starts such videos by itself.
(() => {
  const started = new WeakMap<HTMLVideoElement, string>();
  document.addEventListener(
    "canplay",
    (event) => {
      const video = event.target;
      if (
        !(video instanceof HTMLVideoElement) ||
        !video.autoplay ||
        !video.paused
      )
        return;
      if (started.get(video) === video.currentSrc) return;
      started.set(video, video.currentSrc);
      video.play().catch(() => {
        // Refused playback stays paused, as an autoplay the browser refuses would.
      });
    },
    true,
  );
})();
