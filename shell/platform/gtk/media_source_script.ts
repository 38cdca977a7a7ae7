// WebKitGTK 2.50's GStreamer player cannot play media from a custom scheme (every morlix: video
// fails with a format error) and plays a blob: video of more than about 2 MiB only about half
// the time (its demuxer reads wrong bytes on the ranges it asks for). A data: URL of the same
// bytes plays every time. The desktop window injects this script so that a video whose source
// is a blob: URL or a URL of the app origin plays from a data: URL of its bytes instead, and the
// page never hears of the failed first load; the page's own code does not change. Remove this
// script and its injection once the WebKitGTK the studio ships with plays such videos itself.
(() => {
  // Original source -> the data: URL of its bytes, made once per source.
  const playable = new Map<string, Promise<string>>();
  // Videos whose source is being swapped, with the source they were given.
  const pending = new WeakMap<HTMLVideoElement, string>();

  const needsSwap = (src: string): boolean => {
    if (src.startsWith("blob:")) return true;
    try {
      const url = new URL(src, document.baseURI);
      return url.protocol === location.protocol && url.host === location.host;
    } catch {
      return false;
    }
  };

  const readAsDataUrl = (blob: Blob): Promise<string> =>
    new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });

  const dataUrlOf = (src: string): Promise<string> => {
    let made = playable.get(src);
    if (!made) {
      made = fetch(src)
        .then((answer) => {
          if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
          return answer.blob();
        })
        .then(readAsDataUrl);
      made.catch(() => playable.delete(src));
      // Only the latest video is kept: each one is megabytes of text.
      playable.clear();
      playable.set(src, made);
    }
    return made;
  };

  const swap = (video: HTMLVideoElement): void => {
    const src = video.getAttribute("src");
    if (!src || src.startsWith("data:") || !needsSwap(src)) return;
    pending.set(video, src);
    dataUrlOf(src).then(
      (data) => {
        if (video.getAttribute("src") !== src) return; // the page moved on
        pending.delete(video);
        video.src = data;
      },
      () => {
        // Unreadable: the page's own source stays, and its failure is the page's to show.
        pending.delete(video);
        if (video.error) video.load();
      },
    );
  };

  // The first load of a swapped video may fail; that failure is not the page's news.
  window.addEventListener(
    "error",
    (event) => {
      const target = event.target;
      if (
        target instanceof HTMLVideoElement &&
        pending.get(target) === target.getAttribute("src")
      ) {
        event.stopImmediatePropagation();
      }
    },
    true,
  );

  const visit = (node: Node): void => {
    if (node instanceof HTMLVideoElement) swap(node);
    if (node instanceof Element) node.querySelectorAll("video").forEach(swap);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") visit(record.target);
      record.addedNodes.forEach(visit);
    }
  }).observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ["src"],
  });
})();
