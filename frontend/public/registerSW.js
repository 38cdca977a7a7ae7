// Registers the offline worker once the page has loaded. Where the web view
// has no service workers, or refuses them for this origin (the desktop
// window's private scheme), the studio simply runs online only.
if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    try {
      navigator.serviceWorker.register('/sw.js', { scope: '/' }).catch(function () {
        // A refused registration leaves the studio working without a worker.
      });
    } catch {
      // Same as above, for web views that refuse synchronously.
    }
  });
}
